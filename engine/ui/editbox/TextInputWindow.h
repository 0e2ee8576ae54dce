#pragma once

#include "foundation/math/Rect.h"

namespace stage2d {
class Node;
}

namespace stage2d::ui {

// What a desktop text field needs of the window it edits in: the node that
// holds the shown fields (the window's content view) and the mapping from
// window frame units (origin at the bottom left, as the fields' frames are
// given) to that node's coordinates. Typed text, backspace and control keys
// reach the attached field through the input-method dispatcher; clicks come
// through the director's event dispatcher.
//
// The default window shows fields in the running scene over everything else;
// a shell that edits outside the scene installs its own. Main thread only.
class TextInputWindow {
public:
    virtual ~TextInputWindow() = default;

    // Null when there is nowhere to show a field (no running scene).
    virtual Node* contentNode() = 0;
    virtual Rect frameToContent(const Rect& frame) = 0;

    // The installed window (never null: the default one unless replaced).
    static TextInputWindow* current();
    // Not owned; null restores the default.
    static void install(TextInputWindow* window);
};

}  // namespace stage2d::ui
