#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace stage2d {

namespace {

std::atomic<unsigned> g_temporaryCounter{0};

// A symbolic link is replaced by its target's path so that the rename lands on
// the file the link names, as a plain overwrite would.
std::string destinationOf(const std::string& path) {
    struct stat linkStatus {};
    if (lstat(path.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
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

}  // namespace

bool writeFileAtomically(const std::string& path, const void* bytes, size_t size) {
    if (path.empty() || path.back() == '/') {
        return false;
    }
    const std::string destination = destinationOf(path);
    // Replacing the file through its folder would get round the file's own
    // permissions: a file this process may not write is not replaced.
    if (::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return false;
    }

    // The temporary file sits in the destination's folder (a rename cannot
    // cross file systems) under a short name of its own, so that a long
    // destination name cannot make it too long.
    const auto slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".stage2d-write-%ld-%u", static_cast<long>(getpid()),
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
    struct stat existing {};
    if (ok && ::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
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
