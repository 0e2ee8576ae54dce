#include "network/FolderRemoval.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace stage2d::network {

namespace {

namespace fs = std::filesystem;

const char* const kAsideMark = ".removing-";

std::string withoutClosingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::function<void(const std::string&)>& movedAsideObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

void removeOnWorker(const std::string& path) {
    const auto remove = [path] {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    };
    if (getEngineThreadScheduler() == nullptr ||
        !AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr, remove)) {
        remove();
    }
}

}  // namespace

void setMovedAsideObserver(std::function<void(const std::string& folder)> observer) {
    movedAsideObserver() = std::move(observer);
}

void removeFolderInBackground(const std::string& folder) {
    static unsigned counter = 0;
    const std::string path = withoutClosingSlash(folder);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        return;
    }
    const std::string aside = path + kAsideMark + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        if (movedAsideObserver()) {
            movedAsideObserver()(path);
        }
        removeOnWorker(aside);
    } else {
        fs::remove_all(path, error);
    }
}

void removeLeftoversBeside(const std::string& folder) {
    const fs::path path = withoutClosingSlash(folder);
    const std::string prefix = path.filename().string() + kAsideMark;
    std::error_code error;
    for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.find('/') == std::string::npos) {
            removeOnWorker(it->path().string());
        }
    }
}

}  // namespace stage2d::network
