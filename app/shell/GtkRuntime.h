#pragma once
// The desktop toolkit behind the player's console window, message boxes and
// file dialogs. It starts on first need, on the display the game window
// uses; without a display (or when it cannot start) every caller takes its
// fallback. Its pending work runs once per frame from the frame loop, and
// inside modal dialogs. Main thread only.

namespace stage2d::gtk {

// True when the toolkit is up; the first call tries to start it (once).
bool available();

// Runs the toolkit's pending work without waiting (windows drawn, clicks handled).
void iterate();

}  // namespace stage2d::gtk
