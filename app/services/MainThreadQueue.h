#pragma once
// Work that a platform service hands to the main thread without waiting for it.

#include <functional>

namespace stage2d {

using MainThreadPoster = std::function<void(std::function<void()>)>;

// Runs the work on the engine thread at the end of the director's next tick;
// at once when there is no director (no frame loop to wait for).
void postToMainThread(std::function<void()> work);

}  // namespace stage2d
