#pragma once

#include <cstddef>
#include <string>

namespace stage2d::runtime {

// The longest path the runtime writes to, terminator excluded: what the
// system takes for a path.
constexpr std::size_t kMaxRuntimePathLength = 4095;

// Makes every missing folder of `path` (a trailing '/' is implied), with
// permissions 0755. False, with "mkdir error" and the system's reason in the
// log, when a folder cannot be made; false without trying when the path is
// longer than kMaxRuntimePathLength.
bool createDirectoryPath(const std::string& path);

}  // namespace stage2d::runtime
