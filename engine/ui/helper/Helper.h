#pragma once

#include "foundation/math/Rect.h"

#include <string>

namespace stage2d {
class Node;
}

namespace stage2d::ui {

class Widget;

// Class-wide functions for widgets and scripts.
class Helper {
public:
    // Depth-first, pre-order over widget children only (plain nodes and their
    // subtrees, and protected children, are not searched).
    static Widget* seekWidgetByTag(Widget* root, int tag);
    static Widget* seekWidgetByName(Widget* root, const std::string& name);
    static Widget* seekActionWidgetByActionTag(Widget* root, int tag);

    // At most `length` characters from character `start`; empty for invalid
    // UTF-8 or a start past the end.
    static std::string getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                                std::string::size_type length);

    // The layout components' tree pass: refreshes every node below `root` that
    // carries one, top down; nothing while the layout system is switched off.
    static void doLayout(Node* rootNode);
    static void changeLayoutSystemActiveState(bool active);

    // Cap insets with each axis clamped to the texture.
    static Rect restrictCapInsetRect(const Rect& capInsets, const Size& textureSize);

    // The node's box in window pixels, origin at the top left.
    static Rect convertBoundingBoxToScreen(Node* node);
};

}  // namespace stage2d::ui
