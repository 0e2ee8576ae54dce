#pragma once
// Helpers for the file-system bindings.

#include <algorithm>
#include <string>

namespace stage2d::bindings {

// A size handed in by a script, held within the bytes of `data`.
inline int sizeWithin(const std::string& data, int size) {
    return std::clamp(size, 0, static_cast<int>(std::min<size_t>(data.size(), 0x7fffffff)));
}

}  // namespace stage2d::bindings
