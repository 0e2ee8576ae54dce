// The asynchronous twins of the file operations: each resolves on the calling
// thread where its namesake searches, copies its arguments into the task, and
// runs the synchronous operation on the worker the installed runner provides,
// on the shared instance of the moment it runs.

#include "platform/FileUtils.h"

#include "foundation/base/Log.h"

#include <memory>
#include <utility>

namespace stage2d {

namespace {
FileUtils::OffthreadRunner& installedRunner() {
    static FileUtils::OffthreadRunner runner;
    return runner;
}
}  // namespace

// Replaces any earlier runner. Passing an empty function uninstalls it, and from then on
// queueOffthread drops each operation it is given.
void FileUtils::setOffthreadRunner(OffthreadRunner runner) { installedRunner() = std::move(runner); }

// Both failure paths only log, so the caller gets no return value and its callback is not run:
// code that waits for a callback must not count on one arriving. The runner answers false when it
// does not take the work.
void FileUtils::queueOffthread(OffthreadWork work) {
    const OffthreadRunner& runner = installedRunner();
    if (!runner) {
        log("FileUtils: no worker installed for asynchronous file operations; the operation is dropped");
        return;
    }
    // The work is moved into the runner, so after a refusal nothing is left here to queue again.
    if (!runner(std::move(work))) log("FileUtils: the file-operations worker refused an asynchronous operation");
}

// Works in two stages. The queued task runs the operation and returns a second function, the
// completion, which delivers the result; the runner decides where that one is called. Result is
// deduced from the callback's parameter, so a std::function<void(int64_t)> makes it int64_t.
template <typename Operation, typename Result>
void FileUtils::queueOnSharedInstance(Operation operation, std::function<void(Result)> callback) {
    // No instance is captured: the one that queued may be destroyed before the
    // worker gets here, and the completion holds only the callback and result.
    queueOffthread(
        [operation = std::move(operation), callback = std::move(callback)]() mutable -> std::function<void()> {
            // A successful enter must be matched by one leave. The null case returns before the
            // guard below exists, so no leave is issued for an enter that gave nothing.
            FileUtils* files = enterSharedInstance();
            if (files == nullptr) {
                log("FileUtils: no instance for an asynchronous operation; the operation is dropped");
                // Becomes an empty std::function, so a runner has to test the completion before
                // calling it.
                return nullptr;
            }
            // Leaves on every way out, an exception from the operation included. The completion is
            // built before the guard is destroyed and does not use the instance.
            struct Leave {
                ~Leave() { leaveSharedInstance(); }
            } leave;
            // Held by shared pointer so that copying the completion, which std::function may do,
            // shares one result instead of duplicating a whole file's contents.
            auto result = std::make_shared<Result>(operation(*files));
            return [callback = std::move(callback), result] {
                // An empty callback is allowed: the operation has still run and its result is
                // discarded.
                if (callback) callback(*result);
            };
        });
}

void FileUtils::writeStringToFile(std::string dataStr, const std::string& fullPath, BoolCallback callback) {
    queueOnSharedInstance([dataStr = std::move(dataStr),
                           fullPath](FileUtils& files) { return files.writeStringToFile(dataStr, fullPath); },
                          std::move(callback));
}

void FileUtils::writeDataToFile(Data data, const std::string& fullPath, BoolCallback callback) {
    queueOnSharedInstance(
        [data = std::move(data), fullPath](FileUtils& files) { return files.writeDataToFile(data, fullPath); },
        std::move(callback));
}

// The capture is initialised before queueing, which puts the search on the calling thread. A file
// that cannot be read completely still reaches the callback, as an empty or shortened string with
// no error status.
void FileUtils::getStringFromFile(const std::string& path, std::function<void(std::string)> callback) {
    queueOnSharedInstance(
        [fullPath = fullPathForFilename(path)](FileUtils& files) { return files.getStringFromFile(fullPath); },
        std::move(callback));
}

void FileUtils::getDataFromFile(const std::string& filename, std::function<void(Data)> callback) {
    queueOnSharedInstance(
        [fullPath = fullPathForFilename(filename)](FileUtils& files) { return files.getDataFromFile(fullPath); },
        std::move(callback));
}

void FileUtils::writeValueMapToFile(ValueMap dict, const std::string& fullPath, BoolCallback callback) {
    // The compaction of the synchronous write works on the task's copy, so the
    // caller's map keeps its none values.
    queueOnSharedInstance(
        [dict = std::move(dict), fullPath](FileUtils& files) { return files.writeValueMapToFile(dict, fullPath); },
        std::move(callback));
}

// Unlike the map version, the synchronous vector write does no compaction, so none values go to
// the property list writer as they are.
void FileUtils::writeValueVectorToFile(ValueVector vecData, const std::string& fullPath, BoolCallback callback) {
    queueOnSharedInstance([vecData = std::move(vecData),
                           fullPath](FileUtils& files) { return files.writeValueVectorToFile(vecData, fullPath); },
                          std::move(callback));
}

void FileUtils::isFileExist(const std::string& filename, BoolCallback callback) {
    queueOnSharedInstance(
        [fullPath = fullPathForFilename(filename)](FileUtils& files) { return files.isFileExist(fullPath); },
        std::move(callback));
}

// The path is passed on unresolved: isDirectoryExist walks the search paths itself for a relative
// one, so here that search happens on the worker.
void FileUtils::isDirectoryExist(const std::string& dirPath, BoolCallback callback) {
    queueOnSharedInstance([dirPath](FileUtils& files) { return files.isDirectoryExist(dirPath); }, std::move(callback));
}

void FileUtils::createDirectory(const std::string& dirPath, BoolCallback callback) {
    queueOnSharedInstance([dirPath](FileUtils& files) { return files.createDirectory(dirPath); }, std::move(callback));
}

// No search is made: a relative path is taken from the process's working directory.
void FileUtils::removeDirectory(const std::string& dirPath, BoolCallback callback) {
    queueOnSharedInstance([dirPath](FileUtils& files) { return files.removeDirectory(dirPath); }, std::move(callback));
}

void FileUtils::removeFile(const std::string& filepath, BoolCallback callback) {
    queueOnSharedInstance(
        [fullPath = fullPathForFilename(filepath)](FileUtils& files) { return files.removeFile(fullPath); },
        std::move(callback));
}

// The folder and names are joined without a separator, so path must end in one: "/a/" with "b"
// gives "/a/b", but "/a" gives "/ab".
void FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name,
                           BoolCallback callback) {
    queueOnSharedInstance([path, oldname, name](FileUtils& files) { return files.renameFile(path, oldname, name); },
                          std::move(callback));
}

void FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath, BoolCallback callback) {
    queueOnSharedInstance(
        [oldfullpath, newfullpath](FileUtils& files) { return files.renameFile(oldfullpath, newfullpath); },
        std::move(callback));
}

// The callback gets 0 when the search finds no such name, and -1 when a resolved file can no
// longer be examined, for instance because it was removed before the worker ran.
void FileUtils::getFileSize(const std::string& filepath, std::function<void(int64_t)> callback) {
    queueOnSharedInstance(
        [fullPath = fullPathForFilename(filepath)](FileUtils& files) { return files.getFileSize(fullPath); },
        std::move(callback));
}

}  // namespace stage2d
