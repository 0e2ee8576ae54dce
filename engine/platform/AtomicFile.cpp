#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stage2d {

namespace {

std::atomic<unsigned> g_temporaryCounter{0};

constexpr const char* kTemporaryPrefix = ".stage2d-write-";
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on nested links

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write to `path` lands on: symbolic links are followed, a dangling
// one to the missing file it names, so that the link itself stays a link.
bool resolveDestination(const std::string& path, std::string& destination) {
    destination = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(destination.c_str(), &status) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(status.st_mode)) {
            return true;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(destination.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            return false;
        }
        target[length] = '\0';
        destination = target[0] == '/' ? std::string(target) : folderOf(destination) + target;
    }
    return false;  // a loop of links
}

bool writeAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A character device (a terminal, /dev/null) takes the bytes as they come; it
// is never replaced.
bool writeInPlace(const std::string& path, const void* bytes, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = writeAll(fd, static_cast<const unsigned char*>(bytes), size);
    return (::close(fd) == 0) && ok;
}

// Temporary files are named after their destination (a hash of its path) and
// the writing process, so that the next write to the same destination can
// recognise what a killed writer left behind.
std::string destinationTag(const std::string& destination) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : destination) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return tag;
}

// Removes temporary files for this destination whose writing process is gone.
// Files of live processes (perhaps writing right now) are left alone.
void removeStaleTemporaries(const std::string& folder, const std::string& tag) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = kTemporaryPrefix + tag + "-";
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name + prefix.size(), &end, 10);
        if (end == entry->d_name + prefix.size() || *end != '-' || pid <= 0 || pid == getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size) {
    if (path.empty() || path.back() == '/') {
        return false;
    }
    std::string destination;
    if (!resolveDestination(path, destination)) {
        return false;
    }
    struct stat existing {};
    const bool exists = ::stat(destination.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        return false;
    }
    if (exists && S_ISCHR(existing.st_mode)) {
        return writeInPlace(destination, bytes, size);
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        return false;  // a folder, FIFO, socket or block device is nothing to replace
    }
    // Replacing the file through its folder would get round the file's own
    // permissions: a file this process may not write is not replaced.
    if (exists && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
        return false;
    }

    // The temporary file sits in the destination's folder (a rename cannot
    // cross file systems) under a short name of its own, so that a long
    // destination name cannot make it too long.
    const std::string folder = folderOf(destination);
    const std::string tag = destinationTag(destination);
    removeStaleTemporaries(folder, tag);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char name[96];
        std::snprintf(name, sizeof name, "%s%s-%ld-%u", kTemporaryPrefix, tag.c_str(), static_cast<long>(getpid()),
                      g_temporaryCounter.fetch_add(1));
        temporary = folder + name;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;  // missing folder, no permission, ...
        }
    }
    if (fd < 0) {
        return false;
    }

    bool ok = writeAll(fd, static_cast<const unsigned char*>(bytes), size);
    if (ok && exists) {
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), destination.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace stage2d
