#pragma once

#include <mutex>

namespace stage2d::xiangqi {

// The one process-wide recursive lock around the engine's global state: the opening
// book and the whole search state with its working position. Book loading and
// searches hold it for their whole run; position objects are not guarded by it.
std::recursive_mutex& engineLock();

}  // namespace stage2d::xiangqi
