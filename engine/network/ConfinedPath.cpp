#include "network/ConfinedPath.h"

#include <climits>
#include <deque>
#include <filesystem>
#include <optional>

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

namespace {

// How many links one path may pass through, as the system allows.
constexpr int kMaxLinks = 40;

// The absolute path with every symbolic link along it replaced by its target,
// dangling links included: a link whose target does not exist yet still says
// where a write through it would land. Nothing when a link cannot be read or
// the links loop.
std::optional<std::filesystem::path> resolveEveryLink(const std::string& path) {
    namespace fs = std::filesystem;
    // The system opens no path this long, so nothing can be written or read
    // through it; resolving it would copy it once per part.
    if (path.size() >= PATH_MAX) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path parts = absolute.relative_path();
    std::deque<fs::path> rest(parts.begin(), parts.end());
    fs::path resolved = absolute.root_path();
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = rest.front();
        rest.pop_front();
        if (part.empty() || part == ".") {
            continue;
        }
        // `resolved` holds no link, so its parent is where ".." leads.
        if (part == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        const fs::path next = resolved / part;
        if (!fs::is_symlink(fs::symlink_status(next, error))) {
            resolved = next;
            continue;
        }
        const fs::path target = fs::read_symlink(next, error);
        if (error || ++links > kMaxLinks) {
            return std::nullopt;
        }
        if (target.is_absolute()) {
            resolved = target.root_path();
        }
        const fs::path targetParts = target.relative_path();
        rest.insert(rest.begin(), targetParts.begin(), targetParts.end());
    }
    return resolved;
}

}  // namespace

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
    if (baseText == "/") {
        return true;
    }
    return resolvedText == baseText || resolvedText.rfind(baseText + "/", 0) == 0;
}

}  // namespace stage2d::network
