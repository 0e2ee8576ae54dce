#pragma once

namespace stage2d {

// The window layer (GLFW) is initialised by its first user and terminated by
// its last, so that a query such as the screen density can run with or
// without a window and never tears down a live view's window. A layer that
// other code initialised is used as it is and never terminated here.
// Main thread only.
class WindowSystem {
public:
    // True when the window layer is usable; every call, successful or not,
    // is paired with one release().
    static bool acquire();
    static void release();
};

}  // namespace stage2d
