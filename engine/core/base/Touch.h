#pragma once

#include "foundation/base/Ref.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// One finger (or the mouse standing in for one) from began to ended or
// cancelled. The GL view owns it and feeds it each new sample; events only
// point at it. Points are kept in view coordinates and converted on request.
class Touch : public Ref {
public:
    Touch() = default;

    // Shifts the current point into the previous one and stores the new
    // sample. The first sample also becomes the start and the previous point,
    // so the first delta is zero.
    void setTouchInfo(int id, float x, float y);
    void setTouchInfo(int id, float x, float y, float force, float maxForce);

    int getID() const { return _id; }

    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

    // The same points in GL coordinates.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    // Taken after conversion: GL units and the GL direction of y.
    Vec2 getDelta() const;

    float getCurrentForce() const { return _curForce; }
    float getMaxForce() const { return _maxForce; }

private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
    float _curForce = 0.0f;
    float _maxForce = 0.0f;
};

}  // namespace stage2d
