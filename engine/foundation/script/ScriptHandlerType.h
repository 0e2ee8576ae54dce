#pragma once

namespace stage2d {

// The kinds of script callback an engine object can hold, one numbering for
// the whole engine. Scripts pass these as plain numbers, so the values are
// fixed; gaps are unused.
enum class ScriptHandlerType : int {
    NODE = 0,
    MENU_CLICKED = 1,
    CALLFUNC = 2,
    TOUCHES = 4,
    KEYPAD = 5,
    ACCELEROMETER = 6,

    // One per control-event bit 0 to 8.
    CONTROL_EVENT_FIRST = 7,
    CONTROL_EVENT_LAST = 15,

    GL_NODE_DRAW = 20,

    SCROLLVIEW_SCROLL = 21,
    SCROLLVIEW_ZOOM = 22,

    TABLECELL_TOUCHED = 23,
    TABLECELL_HIGHLIGHT = 24,
    TABLECELL_UNHIGHLIGHT = 25,
    TABLECELL_WILL_RECYCLE = 26,
    TABLECELL_SIZE_FOR_INDEX = 27,
    TABLECELL_AT_INDEX = 28,
    TABLEVIEW_NUMS_OF_CELLS = 29,

    XMLHTTPREQUEST_READY_STATE_CHANGE = 30,

    ASSETSMANAGER_PROGRESS = 31,
    ASSETSMANAGER_SUCCESS = 32,
    ASSETSMANAGER_ERROR = 33,

    EVENT_ACC = 36,
    EVENT_CUSTOM = 37,
    EVENT_KEYBOARD_PRESSED = 38,
    EVENT_KEYBOARD_RELEASED = 39,

    EVENT_TOUCH_BEGAN = 40,
    EVENT_TOUCH_MOVED = 41,
    EVENT_TOUCH_ENDED = 42,
    EVENT_TOUCH_CANCELLED = 43,

    EVENT_TOUCHES_BEGAN = 44,
    EVENT_TOUCHES_MOVED = 45,
    EVENT_TOUCHES_ENDED = 46,
    EVENT_TOUCHES_CANCELLED = 47,

    EVENT_MOUSE_DOWN = 48,
    EVENT_MOUSE_UP = 49,
    EVENT_MOUSE_MOVE = 50,
    EVENT_MOUSE_SCROLL = 51,

    EVENT_FOCUS = 57,

    EVENT_SPINE_ANIMATION_START = 64,
    EVENT_SPINE_ANIMATION_INTERRUPT = 65,
    EVENT_SPINE_ANIMATION_END = 66,
    EVENT_SPINE_ANIMATION_DISPOSE = 67,
    EVENT_SPINE_ANIMATION_COMPLETE = 68,
    EVENT_SPINE_ANIMATION_EVENT = 69,

    // Per-object custom handlers are numbered from here upward.
    EVENT_CUSTOM_BEGAN = 10000,
};

}  // namespace stage2d
