#pragma once

#include <cstdint>
#include <mutex>

#include "game/modules/ScriptPosition.h"

namespace stage2d {

// Handles that let a luaproc worker state reach a position object of the main
// state, which it cannot see. A handle is a number that is checked when it is
// used: unknown numbers and handles of collected objects find nothing, and
// numbers are never reused, so a stale handle cannot reach another object.
class PositionHandles {
public:
    // A new handle for `position` (never 0).
    static int64_t add(const ScriptPosition* position);
    // The handle finds nothing from now on; an unknown handle is ignored.
    static void remove(int64_t handle);
    // Copies the position behind `handle` into `out`; false when there is none.
    static bool copy(int64_t handle, xiangqi::XiangqiPosition& out);
    // Held while a position that has a handle is changed, so that a copy never
    // sees it half written.
    static std::unique_lock<std::mutex> lockForWriting();
};

}  // namespace stage2d
