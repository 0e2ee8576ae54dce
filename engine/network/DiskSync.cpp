/*
 * Flushes a folder, or the whole file system holding it, through one shared routine that first
 * tells an optional observer.
 */
#include "network/DiskSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace stage2d::network {

namespace {

std::function<void(SyncKind, const std::string&)>& observer() {
    // Built on first use, so it is ready whenever setSyncObserver is called; it starts empty.
    static std::function<void(SyncKind, const std::string&)> installed;
    return installed;
}

bool syncOpened(SyncKind kind, const std::string& folder) {
    if (observer()) {
        observer()(kind, folder);
    }
    // Both flushes need a descriptor, and O_DIRECTORY makes the open fail when the path is not a
    // folder.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = (kind == SyncKind::FILE_SYSTEM ? ::syncfs(descriptor) : ::fsync(descriptor)) == 0;
    ::close(descriptor);
    return synced;
}

}  // namespace

bool syncFileSystemHolding(const std::string& folder) { return syncOpened(SyncKind::FILE_SYSTEM, folder); }

bool syncFolderEntries(const std::string& folder) { return syncOpened(SyncKind::FOLDER_ENTRIES, folder); }

void setSyncObserver(std::function<void(SyncKind kind, const std::string& folder)> installed) {
    observer() = std::move(installed);
}

}  // namespace stage2d::network
