#pragma once

#include <string>
#include <vector>

namespace stage2d::bindings {

// The names of a GL extension string: separated by a space or a comma, where
// the byte right after a separator is never a separator itself (so ", "
// leaves the space at the start of the next name, and a trailing separator
// gives no empty last name). An empty string gives one empty name.
std::vector<std::string> splitExtensionNames(const std::string& text);

}  // namespace stage2d::bindings
