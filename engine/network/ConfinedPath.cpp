/*
 * Checks a path in two ways: isConfinedRelativePath reads only its text, while staysInsideFolder
 * resolves links on disk and compares the results.
 */
#include "network/ConfinedPath.h"

#include "network/LinkResolution.h"

#include <string>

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
        // Only a whole component of two dots is refused: "a/../b" fails, "a/..b" passes.
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool staysInsideFolder(const std::string& folder, const std::string& path) {
    const auto base = resolveEveryLink(folder);
    const auto resolved = resolveEveryLink(path);
    if (!base || !resolved || folder.empty()) {
        return false;
    }
    std::string baseText = base->string();
    const std::string resolvedText = resolved->string();
    while (baseText.size() > 1 && baseText.back() == '/') {
        baseText.pop_back();
    }
    // Appending "/" to the root would give "//", which no resolved path starts with.
    if (baseText == "/") {
        return true;
    }
    // The added "/" keeps "/data/application" from passing as inside "/data/app".
    return resolvedText == baseText || resolvedText.rfind(baseText + "/", 0) == 0;
}

}  // namespace stage2d::network
