#pragma once

#include "foundation/math/Rect.h"
#include "foundation/math/Vec2.h"

namespace stage2d::runtime {

// The corners and centres of the GL view's visible rectangle, read again on
// every call (a zero rectangle while the director has no view). Main thread.
class VisibleRect {
public:
    static Rect getVisibleRect();
    static Vec2 left();
    static Vec2 right();
    static Vec2 top();
    static Vec2 bottom();
    static Vec2 center();
    static Vec2 leftTop();
    static Vec2 rightTop();
    static Vec2 leftBottom();
    static Vec2 rightBottom();
    static void refresh();

private:
    static Rect s_visibleRect;
};

}  // namespace stage2d::runtime
