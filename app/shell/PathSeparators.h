#pragma once

#include <string>

namespace stage2d {

// Every "/" and every "\" in `path` becomes `separator` ("/" when null); the
// scan goes on after the inserted text, so a separator text that holds a
// slash is not replaced again.
void normalizePathSeparators(std::string& path, const char* separator = nullptr);

}  // namespace stage2d
