#include "app/runtime/ConfinedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/runtime/DirectoryPath.h"
#include "foundation/base/Log.h"

namespace stage2d::runtime {

namespace {

std::vector<std::string> pathSteps(const std::string& name) {
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string step = name.substr(start, slash - start);
        if (!step.empty() && step != ".") steps.push_back(step);
        start = slash + 1;
    }
    return steps;
}

// O_NOFOLLOW answers ELOOP for a link (and O_DIRECTORY ENOTDIR on some
// systems): a refusal, like a name that climbs out.
int refusalOf(int dirfd, const std::string& step, int systemError) {
    struct stat status {};
    if (::fstatat(dirfd, step.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) return EACCES;
    return systemError == ELOOP ? EACCES : systemError;
}

}  // namespace

int openConfinedFile(const std::string& folder, const std::string& name, bool append, int& error) {
    createDirectoryPath(folder);
    const std::vector<std::string> steps = pathSteps(name);
    // A name that ends in '/' names a folder, never a file to write.
    if (steps.empty() || name.back() == '/') {
        error = EISDIR;
        return -1;
    }
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        error = errno;
        return -1;
    }
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const std::string& step = steps[i];
        // mkdirat never follows a link in its last step: one there is EEXIST
        // and the open below refuses it.
        if (::mkdirat(dirfd, step.c_str(), 0755) != 0 && errno != EEXIST) log("mkdir error: %s", std::strerror(errno));
        const int next = ::openat(dirfd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            error = refusalOf(dirfd, step, errno);
            ::close(dirfd);
            return -1;
        }
        ::close(dirfd);
        dirfd = next;
    }
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::openat(dirfd, steps.back().c_str(), flags, 0644);
    if (fd < 0) error = refusalOf(dirfd, steps.back(), errno);
    ::close(dirfd);
    return fd;
}

}  // namespace stage2d::runtime
