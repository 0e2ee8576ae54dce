/*
 * Computes anchor points of the visible rectangle from its origin and size, with each getter
 * refreshing the shared static rectangle before it reads it.
 */
#include "app/runtime/VisibleRect.h"

#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"

namespace stage2d::runtime {

Rect VisibleRect::s_visibleRect;

// The director is asked for only if one already exists. Without a director or a view the rectangle
// is reset, so values from an earlier view don't linger.
void VisibleRect::refresh() {
    GLView* view = Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr;
    s_visibleRect = view != nullptr ? view->getVisibleRect() : Rect();
}

Rect VisibleRect::getVisibleRect() {
    refresh();
    return s_visibleRect;
}

Vec2 VisibleRect::left() {
    refresh();
    return Vec2(s_visibleRect.origin.x, s_visibleRect.origin.y + s_visibleRect.size.height / 2);
}

Vec2 VisibleRect::right() {
    refresh();
    return Vec2(s_visibleRect.origin.x + s_visibleRect.size.width,
                s_visibleRect.origin.y + s_visibleRect.size.height / 2);
}

Vec2 VisibleRect::top() {
    refresh();
    // Y grows upwards from the origin, so adding the height gives the top edge: origin (0, 40)
    // with size 960 x 560 gives (480, 600).
    return Vec2(s_visibleRect.origin.x + s_visibleRect.size.width / 2,
                s_visibleRect.origin.y + s_visibleRect.size.height);
}

Vec2 VisibleRect::bottom() {
    refresh();
    return Vec2(s_visibleRect.origin.x + s_visibleRect.size.width / 2, s_visibleRect.origin.y);
}

Vec2 VisibleRect::center() {
    refresh();
    return Vec2(s_visibleRect.origin.x + s_visibleRect.size.width / 2,
                s_visibleRect.origin.y + s_visibleRect.size.height / 2);
}

Vec2 VisibleRect::leftTop() {
    refresh();
    return Vec2(s_visibleRect.origin.x, s_visibleRect.origin.y + s_visibleRect.size.height);
}

Vec2 VisibleRect::rightTop() {
    refresh();
    return Vec2(s_visibleRect.origin.x + s_visibleRect.size.width, s_visibleRect.origin.y + s_visibleRect.size.height);
}

Vec2 VisibleRect::leftBottom() {
    refresh();
    // The origin is itself the lower left corner, so it needs no arithmetic.
    return s_visibleRect.origin;
}

Vec2 VisibleRect::rightBottom() {
    refresh();
    return Vec2(s_visibleRect.origin.x + s_visibleRect.size.width, s_visibleRect.origin.y);
}

}  // namespace stage2d::runtime
