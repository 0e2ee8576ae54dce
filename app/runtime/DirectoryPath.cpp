/*
 * Makes a folder together with its missing parents, one path prefix after another.
 */
#include "app/runtime/DirectoryPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/base/Log.h"

namespace stage2d::runtime {

bool createDirectoryPath(const std::string& path) {
    if (path.size() > kMaxRuntimePathLength) return false;
    std::string folder = path;
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    // Starting at 1 skips a leading '/': "/a/b" becomes "/a/b/" and gives the prefixes "/a" and
    // "/a/b".
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        struct stat status {};
        if (::stat(prefix.c_str(), &status) == 0) continue;
        // EEXIST means the folder appeared after the stat above, which is fine.
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            log("mkdir error: %s", std::strerror(errno));
            return false;
        }
    }
    return true;
}

}  // namespace stage2d::runtime
