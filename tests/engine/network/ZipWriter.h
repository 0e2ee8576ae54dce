#pragma once

#include <string>
#include <utility>
#include <vector>

namespace stage2d::test {

// Writes a ZIP archive with the given entries (name, content) in order; a
// name ending in "/" is a folder entry. Names are stored as given, so tests
// can make hostile archives.
bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace stage2d::test
