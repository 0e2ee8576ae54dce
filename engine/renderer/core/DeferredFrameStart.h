#pragma once

#include <functional>
#include <vector>

namespace stage2d {

// The work a frame owes its picture before anything is drawn into it (the
// last frame shown, the buffers cleared, the first camera applied), which the
// director may put off until the scene has been visited: the visit queues
// commands only, so it can run while the driver still rasterises the frame
// before. Whatever could draw, or run a script that could, during that visit
// (a render of the queues, a call into a script) runs the owed work first, so
// what it draws lands where it would have without the delay.
// Main thread only.
class DeferredFrameStart {
public:
    // Adds `work` after what is already owed.
    static void defer(std::function<void()> work);
    static bool owed() { return !s_owed.empty(); }
    // Runs what is owed, in order, once; what the work itself defers runs too.
    static void settle() {
        if (owed()) settleOwed();
    }

private:
    static void settleOwed();
    static std::vector<std::function<void()>> s_owed;
};

}  // namespace stage2d
