/*
 * Turns a path into a cache key by splitting it at '/', folding the segments on a stack and
 * joining them again. The disk is asked only when a ".." follows a segment that could be dropped,
 * so a path without ".." costs no system call.
 */
#include "renderer/texture/TexturePathKey.h"

#include <sys/stat.h>

#include <vector>

namespace stage2d {

namespace {

bool isRealFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string joined(bool absolute, const std::vector<std::string>& segments) {
    std::string path = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) path += '/';
        path += segments[i];
    }
    return path;
}

}  // namespace

std::string texturePathKey(const std::string& fullPath) {
    if (fullPath.empty()) return fullPath;
    const bool absolute = fullPath.front() == '/';
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= fullPath.size()) {
        std::size_t end = fullPath.find('/', start);
        if (end == std::string::npos) end = fullPath.size();
        std::string segment = fullPath.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (segments.empty()) {
                if (!absolute) segments.push_back(segment);  // "/.." is "/"
                continue;
            }
            // lstat does not follow the last segment: a link is no real folder.
            if (segments.back() != ".." && isRealFolder(joined(absolute, segments))) {
                // With a real folder art, "art/../big.png" loses art here and becomes "big.png";
                // if art is a link, the ".." is pushed instead.
                segments.pop_back();
                continue;
            }
        }
        segments.push_back(std::move(segment));
    }
    const std::string key = joined(absolute, segments);
    // A relative path folded away entirely, such as "art/..", names the current folder; the root
    // keeps its "/".
    return key.empty() ? "." : key;
}

}  // namespace stage2d
