/*
 * Builds keyboard events and pins chosen key codes at compile time, so that a key added or removed
 * in the middle of KeyCode stops the build instead of silently shifting the numbers.
 */
#include "core/base/EventKeyboard.h"

namespace stage2d {

// The numbers the GL view's key table relies on.
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_ESCAPE) == 6);
// Each check guards the run of keys since the one before: a key inserted between KEY_ESCAPE and
// KEY_MENU would make KEY_MENU 19 and fail here.
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_MENU) == 18);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_RIGHT_ARROW) == 27);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_KP_DELETE) == 46);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_F12) == 58);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_9) == 85);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_EQUAL) == 89);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_GRAVE) == 123);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_Z) == 149);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_DPAD_LEFT) == 159);
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_ENTER) == 164);

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}

}  // namespace stage2d
