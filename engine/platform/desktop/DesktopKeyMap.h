#pragma once

#include "core/base/EventKeyboard.h"

namespace stage2d {

// The engine's key code for a GLFW key; KEY_NONE for keys the table does not
// name (F13 to F25, world 2, and any key value GLFW adds later).
EventKeyboard::KeyCode desktopKeyCode(int glfwKey);

}  // namespace stage2d
