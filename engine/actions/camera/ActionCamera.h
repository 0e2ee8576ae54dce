#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/math/Vec3.h"

namespace stage2d {

// Looks at the target node from an eye point: the node gets a look-at matrix
// about its anchor point as its additional transform, which it keeps after the
// action ends. Setters apply at once while the action has a target.
class ActionCamera : public ActionInterval {
public:
    static constexpr float kFltEpsilon = 1.1920929e-07f;

    ActionCamera() = default;

    void setEye(const Vec3& eye);
    void setEye(float x, float y, float z) { setEye(Vec3(x, y, z)); }
    const Vec3& getEye() const { return _eye; }
    void setCenter(const Vec3& center);
    const Vec3& getCenter() const { return _center; }
    void setUp(const Vec3& up);
    const Vec3& getUp() const { return _up; }

    // A default camera of duration 0: nothing of this one is copied.
    ActionCamera* clone() const override;
    // Runs a clone of this camera backwards.
    ActionInterval* reverse() const override;

protected:
    void applyLookAt();

    Vec3 _center{0.0f, 0.0f, 0.0f};
    Vec3 _eye{0.0f, 0.0f, kFltEpsilon};
    Vec3 _up{0.0f, 1.0f, 0.0f};
};

// Swings the eye around the node on a sphere. Radii are in units of the
// single-precision epsilon (radius 1 keeps the eye just off the centre, so
// the look-at acts as a rotation about the anchor). NaN start values are taken
// from the eye at start.
class OrbitCamera : public ActionCamera {
public:
    static OrbitCamera* create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ, float angleX,
                               float deltaAngleX);
    bool initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ, float angleX,
                          float deltaAngleX);

    // The eye relative to the centre: radius (in epsilon units), zenith and azimuth.
    void sphericalRadius(float* newRadius, float* zenith, float* azimuth);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    OrbitCamera* clone() const override;

    OrbitCamera() = default;

protected:
    float _radius = 0.0f, _deltaRadius = 0.0f;
    float _angleZ = 0.0f, _deltaAngleZ = 0.0f;
    float _angleX = 0.0f, _deltaAngleX = 0.0f;
    float _radZ = 0.0f, _radDeltaZ = 0.0f;
    float _radX = 0.0f, _radDeltaX = 0.0f;
};

}  // namespace stage2d
