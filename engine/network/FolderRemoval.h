#pragma once

#include <functional>
#include <string>

namespace stage2d::network {

// Written first into every folder the update makes and removed last from one
// it removes: a folder without it is the game's own, and the update neither
// removes nor uses it. Its name begins with ".", which no asset's does, so no
// install carries it as a file of the game.
inline constexpr const char* kMadeByUpdateMark = ".made-by-update";

// Removes a folder without holding the caller: emptied folders that held
// thousands of files take milliseconds each to remove, so the folder is first
// renamed aside (a sibling named after it, ".removing-" and a number) and
// then removed on the task pool's file worker, a bounded number of files at
// a time with a pass through the engine thread between steps. Quitting drops
// what the engine thread has queued and waits only for the step under way:
// the rest stays aside, its mark last, for removeLeftoversBeside at the next
// start. A folder that cannot be moved aside is removed at once. `folder`
// ends with "/" or not. Engine thread.
void removeFolderInBackground(const std::string& folder);

// A seam for tests that stop the process where a kill would: called with the
// folder's path (without a closing "/") once it has been moved aside, before
// its removal starts; none by default. Set it while no removal runs.
void setMovedAsideObserver(std::function<void(const std::string& folder)> observer);

// Removes, the same way, what a removal stopped by a kill or by quitting left
// beside `folder`: folders named as removeFolderInBackground names them that
// hold kMadeByUpdateMark. A game's folder of such a name without it stays.
void removeLeftoversBeside(const std::string& folder);

}  // namespace stage2d::network
