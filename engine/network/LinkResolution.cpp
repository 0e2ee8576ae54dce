#include "network/LinkResolution.h"

#include <climits>
#include <deque>

namespace stage2d::network {

namespace {

// How many links one path may pass through, as the system allows.
constexpr int kMaxLinks = 40;

}  // namespace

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

}  // namespace stage2d::network
