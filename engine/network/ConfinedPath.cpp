#include "network/ConfinedPath.h"

#include <filesystem>

namespace stage2d::network {

bool isConfinedRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool staysInsideFolder(const std::string& folder, const std::string& path) {
    std::error_code error;
    std::string base = std::filesystem::weakly_canonical(folder, error).string();
    if (error || base.empty()) {
        return false;
    }
    const std::string resolved = std::filesystem::weakly_canonical(path, error).string();
    if (error) {
        return false;
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (base == "/") {
        return true;
    }
    return resolved == base || resolved.rfind(base + "/", 0) == 0;
}

}  // namespace stage2d::network
