#include "network/FolderRemoval.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace stage2d::network {

namespace {

namespace fs = std::filesystem;

const char* const kAsideMark = ".removing-";

// Files removed in one step on the file worker: quitting waits for one step
// at most, whatever the size of the folder.
constexpr size_t kRemovedPerStep = 256;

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

// Removes up to kRemovedPerStep files (links included) below `folder`, and
// once none but the mark is left, the folders, then the mark, then `folder`
// itself: a removal stopped at any point leaves the mark in place. True when
// the folder is gone (or cannot be read, so no later step would do more).
bool removeOneStep(const fs::path& folder) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(folder, error))) {
        fs::remove(folder, error);
        return true;
    }
    const fs::path mark = folder / kMadeByUpdateMark;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end && files.size() < kRemovedPerStep; it.increment(error)) {
        if (it->is_symlink(error) || !it->is_directory(error)) {
            if (it->path() != mark) {
                files.push_back(it->path());
            }
        }
    }
    for (const fs::path& file : files) {
        fs::remove(file, error);
    }
    if (files.size() == kRemovedPerStep) {
        return false;
    }
    // Only folders and the mark are left.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path() != mark) {
            fs::remove_all(it->path(), error);
        }
    }
    fs::remove(mark, error);
    fs::remove_all(folder, error);
    return true;
}

// One step on the file worker; the engine thread queues the next. Without a
// scheduler or a worker, the folder goes at once.
void removeOnWorker(const std::string& path) {
    auto gone = std::make_shared<bool>(false);
    const bool queued =
        getEngineThreadScheduler() != nullptr && AsyncTaskPool::getInstance()->enqueue(
                                                     AsyncTaskPool::TaskType::TASK_IO,
                                                     [path, gone](void*) {
                                                         if (!*gone) {
                                                             removeOnWorker(path);
                                                         }
                                                     },
                                                     nullptr, [path, gone] { *gone = removeOneStep(path); });
    if (!queued) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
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
        std::error_code unmarked;
        if (name.rfind(prefix, 0) == 0 && !it->is_symlink(unmarked) &&
            fs::exists(fs::symlink_status(it->path() / kMadeByUpdateMark, unmarked))) {
            removeOnWorker(it->path().string());
        }
    }
}

}  // namespace stage2d::network
