#pragma once

#include <string>
#include <vector>

namespace stage2d::luarun {

// The folders where the runner looks for a script's files (images, data,
// modules found through the file layer), in order, as absolute paths ending
// in "/": the script's own folder; for a script in a folder named "src",
// the project around it as the player opens one instead: the project folder,
// then its "src" and "res" folders.
std::vector<std::string> scriptSearchFolders(const std::string& scriptPath);

// Puts those folders in front of the file layer's search paths.
void searchBesideScript(const std::string& scriptPath);

}  // namespace stage2d::luarun
