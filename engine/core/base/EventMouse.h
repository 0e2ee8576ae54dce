#pragma once

#include "core/base/Event.h"
#include "foundation/math/Vec2.h"

#include <cstdint>

namespace stage2d {

// A mouse button, movement or scroll. Points are kept in view coordinates and
// converted on request, like those of Touch.
class EventMouse : public Event {
public:
    enum class MouseEventType : int32_t {
        MOUSE_NONE = 0,
        MOUSE_DOWN = 1,
        MOUSE_UP = 2,
        MOUSE_MOVE = 3,
        MOUSE_SCROLL = 4,
    };

    explicit EventMouse(MouseEventType mouseEventCode);

    MouseEventType getMouseEventType() const { return _mouseEventType; }

    // The new point becomes current and the old one previous; the first call
    // also fixes the start point (the previous point stays zero until the
    // second call, unlike Touch).
    void setCursorPosition(float x, float y);
    float getCursorX() const { return _x; }
    float getCursorY() const { return _y; }

    void setScrollData(float scrollX, float scrollY) {
        _scrollX = scrollX;
        _scrollY = scrollY;
    }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }

    void setMouseButton(int button) { _mouseButton = button; }
    int getMouseButton() const { return _mouseButton; }

    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    // Taken after conversion: GL units and the GL direction of y.
    Vec2 getDelta() const;

private:
    MouseEventType _mouseEventType;
    int _mouseButton = -1;
    float _x = 0.0f;
    float _y = 0.0f;
    float _scrollX = 0.0f;
    float _scrollY = 0.0f;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

}  // namespace stage2d
