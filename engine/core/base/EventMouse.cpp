/*
 * Tracks the current, previous and start points of a mouse event in view coordinates, converting
 * them each time a GL getter is called.
 */
#include "core/base/EventMouse.h"

#include "core/base/GLPointConverter.h"

namespace stage2d {

EventMouse::EventMouse(MouseEventType mouseEventCode) : Event(Type::MOUSE), _mouseEventType(mouseEventCode) {}

void EventMouse::setCursorPosition(float x, float y) {
    _x = x;
    _y = y;
    // Must precede the overwrite of _point. After calls with (10, 20) and (15, 20), the previous
    // point is (10, 20).
    _prevPoint = _point;
    _point = Vec2(x, y);
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 EventMouse::getLocation() const { return convertPointToGL(_point); }

Vec2 EventMouse::getPreviousLocation() const { return convertPointToGL(_prevPoint); }

Vec2 EventMouse::getStartLocation() const { return convertPointToGL(_startPoint); }

Vec2 EventMouse::getDelta() const { return getLocation() - getPreviousLocation(); }

}  // namespace stage2d
