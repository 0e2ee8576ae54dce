#pragma once

#include <set>

namespace stage2d {

// While a text control of the platform edits (an edit box's field), the keys
// it uses are typed into it alone: the scene's keyboard listeners do not hear
// them, as they hear nothing typed into a platform's text control. Keys it
// does not use (function keys, page up and down, modifiers, shortcuts held
// with Ctrl or Alt) still reach the scene.
//
// A held key stays with the side that had its press: a listener that opens a
// box on a key press does not have that key's repeats, characters or release
// typed into the box, and a key pressed into a box that then ends its editing
// (Return, Tab) does not raise a lone release in the scene. Main thread only.
class TextControlKeys {
public:
    enum class Owner { SCENE, TEXT_CONTROL };

    // Whether a text control uses the GLFW key with these modifiers: the keys
    // that type (without Ctrl or Alt), paste (Ctrl+V, Shift+Insert), and the
    // editing keys (Backspace, Delete, arrows, Home, End, Return, Escape, Tab).
    static bool isUsedByTextControl(int key, int mods);

    // The side of a key event (a GLFW action), `editing` telling whether a
    // text control edits now. A press goes to the text control when one edits
    // and uses the key; a repeat and a release go where the press went (a
    // press the view never saw is decided as a press would be now).
    Owner route(int key, int scancode, int action, int mods, bool editing);

private:
    // The key, or for a key GLFW does not know its scancode past the keys.
    static int identity(int key, int scancode);

    std::set<int> _typedIntoTextControl;
    std::set<int> _heardByScene;
};

}  // namespace stage2d
