#pragma once

namespace stage2d {

// The size of the screen the window layer's X connection shows (its root
// window, all monitors together), in window units; false when the window
// layer has no display connection. Main thread only.
bool displaySize(int* width, int* height);

}  // namespace stage2d
