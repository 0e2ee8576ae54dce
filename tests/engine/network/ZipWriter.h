#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stage2d::test {

// Writes a ZIP archive with the given entries (name, content) in order; a
// name ending in "/" is a folder entry. Names are stored as given, so tests
// can make hostile archives.
bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

// Writes a ZIP archive whose entries (name, size) each hold `size` zero bytes,
// deflated by hand into long back-references, so that an archive of a few
// megabytes that inflates to gigabytes costs next to nothing to make.
bool writeZeroFilledZip(const std::string& path, const std::vector<std::pair<std::string, uint64_t>>& entries);

}  // namespace stage2d::test
