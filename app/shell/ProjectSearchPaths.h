#pragma once

namespace stage2d {

class ProjectConfig;

// Puts the project's folders at the front of the search paths, as the
// player's start-up does before the frame loop: the first search paths the
// user named ("-first-search-path"), then the project folder, then the paths
// already set. Without a project folder nothing stands for it (never the
// file system's root), and no writable folder of a debugging tool is put in
// front of the project's own scripts.
void applyProjectSearchPaths(const ProjectConfig& project);

}  // namespace stage2d
