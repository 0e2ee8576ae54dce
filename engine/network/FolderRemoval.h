#pragma once

#include <functional>
#include <string>

namespace stage2d::network {

// Removes a folder without holding the caller: emptied folders that held
// thousands of files take milliseconds each to remove, so the folder is first
// renamed aside (a sibling named after it, ".removing-" and a number) and
// then removed on the task pool's file worker. A folder that cannot be moved
// aside is removed at once. `folder` ends with "/" or not. Engine thread.
void removeFolderInBackground(const std::string& folder);

// A seam for tests that stop the process where a kill would: called with the
// folder's path (without a closing "/") once it has been moved aside, before
// its removal starts; none by default. Set it while no removal runs.
void setMovedAsideObserver(std::function<void(const std::string& folder)> observer);

// Removes, the same way, what a process stopped during such a removal left
// beside `folder`.
void removeLeftoversBeside(const std::string& folder);

}  // namespace stage2d::network
