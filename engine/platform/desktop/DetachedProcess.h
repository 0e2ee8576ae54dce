#pragma once

#include <string>
#include <vector>

namespace stage2d {

// Starts argv[0] (looked up on PATH) with these arguments, never through a
// shell, and reaps it in the background when it ends. True when it started.
bool spawnDetached(const std::vector<std::string>& argv);

// True when the program is an executable file in one of PATH's folders.
bool isProgramOnPath(const std::string& program);

}  // namespace stage2d
