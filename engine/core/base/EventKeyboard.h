/*
 * Describes one key going down or up as a code and a flag, both set at construction and read
 * through getters. The codes are the engine's own numbering, not character values, and keys that
 * look alike on different parts of the keyboard have separate codes. Whoever raises the event
 * picks the code, and a handler compares it with the enumerators.
 */
#pragma once

#include "core/base/Event.h"

#include <cstdint>

namespace stage2d {

// A key press or release (key repeats raise none).
class EventKeyboard : public Event {
public:
    // The engine's key codes; the GL view's key table maps window keys onto
    // them. The numbers are part of the script interface.
    enum class KeyCode : int32_t {
        // Only this value is written out; each later code is one more than the code before it, so
        // inserting or removing a key renumbers all that follow.
        KEY_NONE = 0,
        KEY_PAUSE,
        KEY_SCROLL_LOCK,
        KEY_PRINT,
        KEY_SYSREQ,
        KEY_BREAK,
        KEY_ESCAPE,  // 6, also the keypad "back"
        KEY_BACKSPACE,
        KEY_TAB,
        KEY_BACK_TAB,
        // One of three separate codes of this sort: KEY_RETURN is 10, KEY_KP_ENTER 35 and
        // KEY_ENTER 164. A handler that accepts any of them must test all three.
        KEY_RETURN,
        KEY_CAPS_LOCK,
        KEY_LEFT_SHIFT,  // 12
        KEY_RIGHT_SHIFT,
        KEY_LEFT_CTRL,
        KEY_RIGHT_CTRL,
        KEY_LEFT_ALT,
        KEY_RIGHT_ALT,
        KEY_MENU,  // 18
        KEY_HYPER,
        KEY_INSERT,  // 20
        KEY_HOME,
        KEY_PG_UP,
        KEY_DELETE,
        KEY_END,
        KEY_PG_DOWN,
        KEY_LEFT_ARROW,  // 26
        KEY_RIGHT_ARROW,
        KEY_UP_ARROW,
        KEY_DOWN_ARROW,
        KEY_NUM_LOCK,  // 30
        KEY_KP_PLUS,
        KEY_KP_MINUS,
        KEY_KP_MULTIPLY,
        KEY_KP_DIVIDE,
        KEY_KP_ENTER,
        // The keypad's navigation keys do not share codes with the main ones: KEY_KP_HOME is 36
        // while KEY_HOME is 21.
        KEY_KP_HOME,  // 36
        KEY_KP_UP,
        KEY_KP_PG_UP,
        KEY_KP_LEFT,
        KEY_KP_FIVE,  // 40
        KEY_KP_RIGHT,
        KEY_KP_END,
        KEY_KP_DOWN,
        KEY_KP_PG_DOWN,
        KEY_KP_INSERT,
        KEY_KP_DELETE,  // 46
        // The function keys are consecutive, so Fn is KEY_F1 + n - 1: F5 is 47 + 4 = 51.
        KEY_F1,         // 47
        KEY_F2,
        KEY_F3,
        KEY_F4,
        KEY_F5,
        KEY_F6,
        KEY_F7,
        KEY_F8,
        KEY_F9,
        KEY_F10,
        KEY_F11,
        KEY_F12,  // 58
        KEY_SPACE,
        KEY_EXCLAM,  // 60
        KEY_QUOTE,
        KEY_NUMBER,
        KEY_DOLLAR,
        KEY_PERCENT,
        // This key breaks ASCII order by standing between percent and ampersand, so no single
        // offset turns a character into a code: space (32) is 59, 27 more, but 'A' (65) is 93, 28
        // more.
        KEY_CIRCUMFLEX,
        KEY_AMPERSAND,
        KEY_APOSTROPHE,  // 67
        KEY_LEFT_PARENTHESIS,
        KEY_RIGHT_PARENTHESIS,
        KEY_ASTERISK,  // 70
        KEY_PLUS,
        KEY_COMMA,
        KEY_MINUS,
        KEY_PERIOD,
        KEY_SLASH,
        // The digits are consecutive: digit d is KEY_0 + d, so 7 is 83.
        KEY_0,  // 76
        KEY_1,
        KEY_2,
        KEY_3,
        KEY_4,
        KEY_5,
        KEY_6,
        KEY_7,
        KEY_8,
        KEY_9,  // 85
        KEY_COLON,
        KEY_SEMICOLON,
        KEY_LESS_THAN,
        KEY_EQUAL,  // 89
        KEY_GREATER_THAN,
        KEY_QUESTION,
        KEY_AT,
        KEY_CAPITAL_A,  // 93
        KEY_CAPITAL_B,
        KEY_CAPITAL_C,
        KEY_CAPITAL_D,
        KEY_CAPITAL_E,
        KEY_CAPITAL_F,
        KEY_CAPITAL_G,
        KEY_CAPITAL_H,
        KEY_CAPITAL_I,
        KEY_CAPITAL_J,
        KEY_CAPITAL_K,
        KEY_CAPITAL_L,
        KEY_CAPITAL_M,
        KEY_CAPITAL_N,
        KEY_CAPITAL_O,
        KEY_CAPITAL_P,
        KEY_CAPITAL_Q,
        KEY_CAPITAL_R,
        KEY_CAPITAL_S,
        KEY_CAPITAL_T,
        KEY_CAPITAL_U,
        KEY_CAPITAL_V,
        KEY_CAPITAL_W,
        KEY_CAPITAL_X,
        KEY_CAPITAL_Y,
        KEY_CAPITAL_Z,  // 118
        KEY_LEFT_BRACKET,
        KEY_BACK_SLASH,
        KEY_RIGHT_BRACKET,
        KEY_UNDERSCORE,
        KEY_GRAVE,  // 123
        // The second run of letters, 31 above the capitals: KEY_C is 126 and KEY_CAPITAL_C is 95.
        // A handler that ignores case must accept both.
        KEY_A,      // 124
        KEY_B,
        KEY_C,
        KEY_D,
        KEY_E,
        KEY_F,
        KEY_G,
        KEY_H,
        KEY_I,
        KEY_J,
        KEY_K,
        KEY_L,
        KEY_M,
        KEY_N,
        KEY_O,
        KEY_P,
        KEY_Q,
        KEY_R,
        KEY_S,
        KEY_T,
        KEY_U,
        KEY_V,
        KEY_W,
        KEY_X,
        KEY_Y,
        KEY_Z,  // 149
        KEY_LEFT_BRACE,
        KEY_BAR,
        KEY_RIGHT_BRACE,
        KEY_TILDE,
        KEY_EURO,
        KEY_POUND,
        KEY_YEN,
        KEY_MIDDLE_DOT,
        KEY_SEARCH,
        // Distinct from the arrow keys: KEY_DPAD_LEFT is 159, KEY_LEFT_ARROW 26.
        KEY_DPAD_LEFT,  // 159
        KEY_DPAD_RIGHT,
        KEY_DPAD_UP,
        KEY_DPAD_DOWN,
        KEY_DPAD_CENTER,
        KEY_ENTER,  // 164
        KEY_PLAY,
    };

    EventKeyboard(KeyCode keyCode, bool isPressed);

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }

private:
    KeyCode _keyCode;
    bool _isPressed;
};

}  // namespace stage2d
