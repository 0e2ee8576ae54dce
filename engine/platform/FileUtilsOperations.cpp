// Existence tests, folder and file operations, sizes and listings of the file
// system layer.

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/base/Log.h"
#include "platform/FileUtils.h"

namespace stage2d {

namespace {

constexpr size_t kMaxPathLength = 4096;
constexpr size_t kMaxNameLength = 256;

struct DirectoryEntry {
    std::string path;
    std::string name;
    bool isDirectory = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Lists one folder in the order the system returns its entries, "." and ".."
// included. Stops at a name or path too long for the limits, or at an entry
// whose status cannot be read (links are followed).
template <typename Visit>
void readDirectory(const std::string& folder, Visit&& visit) {
    if (folder.empty() || folder.size() >= kMaxPathLength) {
        return;
    }
    std::string base = folder;
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) {
        base.pop_back();
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), &::closedir);
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const size_t nameLength = std::strlen(entry->d_name);
        if (nameLength >= kMaxNameLength) {
            return;
        }
        DirectoryEntry item;
        item.name = entry->d_name;
        item.path = (base == "/" ? std::string() : base) + "/" + item.name;
        if (item.path.size() >= kMaxPathLength) {
            return;
        }
        struct stat status {};
        if (::stat(item.path.c_str(), &status) != 0) {
            return;
        }
        item.isDirectory = S_ISDIR(status.st_mode);
        item.device = status.st_dev;
        item.inode = status.st_ino;
        visit(item);
    }
}

int removeEntry(const char* path, const struct stat*, int, FTW*) {
    if (::remove(path) != 0) {
        log("Fail to remove: %s ", path);
        return 1;
    }
    return 0;
}

}  // namespace

bool FileUtils::isFileExist(const std::string& filename) const {
    if (isAbsolutePath(filename)) {
        return isFileExistAtPath(filename);
    }
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExistAtPath(const std::string& dirPath) const {
    struct stat status {};
    return ::stat(dirPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (isAbsolutePath(dirPath)) {
        return isDirectoryExistAtPath(dirPath);
    }
    std::string cached;
    {
        std::lock_guard<std::mutex> lock(_lookupMutex);
        const auto entry = _fullPathCache.find(dirPath);
        if (entry != _fullPathCache.end()) {
            cached = entry->second;
        }
    }
    if (!cached.empty()) {
        return isDirectoryExistAtPath(cached);
    }
    const LookupSnapshot lookup = snapshotLookup();
    for (const auto& searchPath : lookup.searchPaths) {
        for (const auto& resolution : lookup.resolutions) {
            // The system opens no path this long; a megabyte search path would
            // otherwise be copied and looked up through every other one.
            if (searchPath.size() + dirPath.size() + resolution.size() >= kMaxPathLength) {
                continue;
            }
            const std::string fullPath = fullPathForFilename(searchPath + dirPath + resolution);
            if (isDirectoryExistAtPath(fullPath)) {
                cacheFullPath(dirPath, fullPath, lookup.generation);
                return true;
            }
        }
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& path) {
    // The system takes no longer path, and resolving a far longer one through
    // every search path would hold the caller for minutes before failing.
    if (path.size() >= kMaxPathLength) {
        log("FileUtils::createDirectory: a path of %zu characters is longer than the system allows", path.size());
        return false;
    }
    if (isDirectoryExist(path)) {
        return true;
    }
    // Cut after every separator; each component keeps its separator.
    std::vector<std::string> components;
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\') {
            components.push_back(path.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < path.size()) {
        components.push_back(path.substr(start));
    }
    std::string prefix;
    for (const auto& component : components) {
        prefix += component;
        if (DIR* dir = ::opendir(prefix.c_str())) {
            ::closedir(dir);
            continue;
        }
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return isDirectoryExistAtPath(path);
}

bool FileUtils::removeDirectory(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Depth first, folders after their contents, links removed and never followed.
    return ::nftw(path.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

bool FileUtils::removeFile(const std::string& path) { return ::remove(path.c_str()) == 0; }

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name) {
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath) {
    return ::rename(oldfullpath.c_str(), newfullpath.c_str()) == 0;
}

int64_t FileUtils::getFileSize(const std::string& filepath) {
    std::string fullPath = filepath;
    if (!isAbsolutePath(filepath)) {
        fullPath = fullPathForFilename(filepath);
        if (fullPath.empty()) {
            return 0;
        }
    }
    struct stat status {};
    if (::stat(fullPath.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const {
    std::vector<std::string> files;
    const std::string fullPath = fullPathForFilename(dirPath);
    if (!isDirectoryExist(fullPath)) {
        return files;
    }
    readDirectory(fullPath, [&files](const DirectoryEntry& entry) {
        files.push_back(entry.isDirectory ? entry.path + "/" : entry.path);
    });
    return files;
}

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const {
    if (files == nullptr) {
        return;
    }
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    listFilesRecursively(dirPath, files, ancestors);
}

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files,
                                     std::vector<std::pair<dev_t, ino_t>>& ancestors) const {
    const std::string fullPath = fullPathForFilename(dirPath);
    if (!isDirectoryExist(fullPath)) {
        return;
    }
    struct stat self {};
    if (::stat(fullPath.c_str(), &self) != 0) {
        return;
    }
    // A link back to a folder on the way down would make the walk endless:
    // such a folder is listed but not entered again.
    for (const auto& ancestor : ancestors) {
        if (ancestor.first == self.st_dev && ancestor.second == self.st_ino) {
            return;
        }
    }
    ancestors.emplace_back(self.st_dev, self.st_ino);
    readDirectory(fullPath, [&](const DirectoryEntry& entry) {
        if (entry.name[0] == '.') {
            return;
        }
        if (entry.isDirectory) {
            const std::string subPath = entry.path + "/";
            files->push_back(subPath);
            listFilesRecursively(subPath, files, ancestors);
        } else {
            files->push_back(entry.path);
        }
    });
    ancestors.pop_back();
}

}  // namespace stage2d
