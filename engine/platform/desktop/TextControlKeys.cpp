#include "platform/desktop/TextControlKeys.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace stage2d {

bool TextControlKeys::isUsedByTextControl(int key, int mods) {
    switch (key) {
        case GLFW_KEY_BACKSPACE:
        case GLFW_KEY_DELETE:
        case GLFW_KEY_LEFT:
        case GLFW_KEY_RIGHT:
        case GLFW_KEY_UP:
        case GLFW_KEY_DOWN:
        case GLFW_KEY_HOME:
        case GLFW_KEY_END:
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
        case GLFW_KEY_ESCAPE:
        case GLFW_KEY_TAB:
            return true;
        case GLFW_KEY_INSERT:
            return (mods & GLFW_MOD_SHIFT) != 0 && (mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT)) == 0;
        default:
            break;
    }
    if ((mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT)) != 0) {
        // Held with Ctrl or Alt a key types nothing (the window sends no
        // character): a shortcut, the scene's, but for paste.
        return key == GLFW_KEY_V && (mods & GLFW_MOD_CONTROL) != 0 && (mods & GLFW_MOD_ALT) == 0;
    }
    // The keys that type: the printable ones, the keypad's digits and signs,
    // and keys GLFW does not name (letters of other layouts).
    return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) || key == GLFW_KEY_WORLD_1 ||
           key == GLFW_KEY_WORLD_2 || (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL) || key == GLFW_KEY_UNKNOWN;
}

int TextControlKeys::identity(int key, int scancode) {
    return key != GLFW_KEY_UNKNOWN ? key : GLFW_KEY_LAST + 1 + scancode;
}

TextControlKeys::Owner TextControlKeys::route(int key, int scancode, int action, int mods, bool editing) {
    const int id = identity(key, scancode);
    const bool typed = _typedIntoTextControl.count(id) != 0;
    const bool heard = _heardByScene.count(id) != 0;
    Owner owner;
    if (action != GLFW_PRESS && (typed || heard)) {
        owner = typed ? Owner::TEXT_CONTROL : Owner::SCENE;
    } else {
        owner = editing && isUsedByTextControl(key, mods) ? Owner::TEXT_CONTROL : Owner::SCENE;
    }
    _typedIntoTextControl.erase(id);
    _heardByScene.erase(id);
    if (action != GLFW_RELEASE) (owner == Owner::TEXT_CONTROL ? _typedIntoTextControl : _heardByScene).insert(id);
    return owner;
}

}  // namespace stage2d
