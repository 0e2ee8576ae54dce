// The asynchronous twins of the file operations: each resolves on the calling
// thread where its namesake searches, copies its arguments into the task, and
// runs the synchronous operation on the worker the installed runner provides.

#include "platform/FileUtils.h"

#include "foundation/base/Log.h"

#include <utility>

namespace stage2d {

namespace {
FileUtils::OffthreadRunner& installedRunner() {
    static FileUtils::OffthreadRunner runner;
    return runner;
}
}  // namespace

void FileUtils::setOffthreadRunner(OffthreadRunner runner) { installedRunner() = std::move(runner); }

void FileUtils::queueOffthread(OffthreadWork work) {
    const OffthreadRunner& runner = installedRunner();
    if (!runner) {
        log("FileUtils: no worker installed for asynchronous file operations; the operation is dropped");
        return;
    }
    if (!runner(std::move(work))) log("FileUtils: the file-operations worker refused an asynchronous operation");
}

void FileUtils::writeStringToFile(std::string dataStr, const std::string& fullPath, BoolCallback callback) {
    performOperationOffthread(
        [this, dataStr = std::move(dataStr), fullPath] { return writeStringToFile(dataStr, fullPath); },
        std::move(callback));
}

void FileUtils::writeDataToFile(Data data, const std::string& fullPath, BoolCallback callback) {
    performOperationOffthread([this, data = std::move(data), fullPath] { return writeDataToFile(data, fullPath); },
                              std::move(callback));
}

void FileUtils::getStringFromFile(const std::string& path, std::function<void(std::string)> callback) {
    performOperationOffthread([this, fullPath = fullPathForFilename(path)] { return getStringFromFile(fullPath); },
                              std::move(callback));
}

void FileUtils::getDataFromFile(const std::string& filename, std::function<void(Data)> callback) {
    performOperationOffthread([this, fullPath = fullPathForFilename(filename)] { return getDataFromFile(fullPath); },
                              std::move(callback));
}

void FileUtils::writeValueMapToFile(ValueMap dict, const std::string& fullPath, BoolCallback callback) {
    // The compaction of the synchronous write works on the task's copy, so the
    // caller's map keeps its none values.
    performOperationOffthread([this, dict = std::move(dict), fullPath] { return writeValueMapToFile(dict, fullPath); },
                              std::move(callback));
}

void FileUtils::writeValueVectorToFile(ValueVector vecData, const std::string& fullPath, BoolCallback callback) {
    performOperationOffthread(
        [this, vecData = std::move(vecData), fullPath] { return writeValueVectorToFile(vecData, fullPath); },
        std::move(callback));
}

void FileUtils::isFileExist(const std::string& filename, BoolCallback callback) {
    performOperationOffthread([this, fullPath = fullPathForFilename(filename)] { return isFileExist(fullPath); },
                              std::move(callback));
}

void FileUtils::isDirectoryExist(const std::string& dirPath, BoolCallback callback) {
    performOperationOffthread([this, dirPath] { return isDirectoryExist(dirPath); }, std::move(callback));
}

void FileUtils::createDirectory(const std::string& dirPath, BoolCallback callback) {
    performOperationOffthread([this, dirPath] { return createDirectory(dirPath); }, std::move(callback));
}

void FileUtils::removeDirectory(const std::string& dirPath, BoolCallback callback) {
    performOperationOffthread([this, dirPath] { return removeDirectory(dirPath); }, std::move(callback));
}

void FileUtils::removeFile(const std::string& filepath, BoolCallback callback) {
    performOperationOffthread([this, fullPath = fullPathForFilename(filepath)] { return removeFile(fullPath); },
                              std::move(callback));
}

void FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name,
                           BoolCallback callback) {
    performOperationOffthread([this, path, oldname, name] { return renameFile(path, oldname, name); },
                              std::move(callback));
}

void FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath, BoolCallback callback) {
    performOperationOffthread([this, oldfullpath, newfullpath] { return renameFile(oldfullpath, newfullpath); },
                              std::move(callback));
}

void FileUtils::getFileSize(const std::string& filepath, std::function<void(int64_t)> callback) {
    performOperationOffthread([this, fullPath = fullPathForFilename(filepath)] { return getFileSize(fullPath); },
                              std::move(callback));
}

}  // namespace stage2d
