#pragma once

#include <string>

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
    // Why the layer could not start (such as no display to open windows on),
    // as "GLFWError #<code> Happen, <text>"; empty when it started. Kept from
    // the first failure, which later users (a view made after the shell's
    // own acquire) no longer see.
    static const std::string& startError();
};

}  // namespace stage2d
