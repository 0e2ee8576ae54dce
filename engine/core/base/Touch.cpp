/*
 * Records a touch's samples in view coordinates and converts them to GL coordinates each time a GL
 * getter is called.
 */
#include "core/base/Touch.h"

#include "core/base/GLPointConverter.h"

namespace stage2d {

void Touch::setTouchInfo(int id, float x, float y) { setTouchInfo(id, x, y, 0.0f, 0.0f); }

void Touch::setTouchInfo(int id, float x, float y, float force, float maxForce) {
    _id = id;
    // Must run before _point is overwritten: samples at x 10 and then x 14 leave 10 here.
    _prevPoint = _point;
    _point = Vec2(x, y);
    _curForce = force;
    _maxForce = maxForce;
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
        _prevPoint = _point;
    }
}

Vec2 Touch::getLocation() const { return convertPointToGL(_point); }

Vec2 Touch::getPreviousLocation() const { return convertPointToGL(_prevPoint); }

Vec2 Touch::getStartLocation() const { return convertPointToGL(_startPoint); }

Vec2 Touch::getDelta() const { return getLocation() - getPreviousLocation(); }

}  // namespace stage2d
