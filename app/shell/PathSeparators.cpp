/*
 * Rewrites a path's separators in place, one found character at a time; an empty `separator`
 * simply deletes each slash.
 */
#include "app/shell/PathSeparators.h"

namespace stage2d {

void normalizePathSeparators(std::string& path, const char* separator) {
    const std::string replacement = separator != nullptr ? separator : "/";
    std::size_t position = 0;
    while ((position = path.find_first_of("/\\", position)) != std::string::npos) {
        path.replace(position, 1, replacement);
        position += replacement.size();
    }
}

}  // namespace stage2d
