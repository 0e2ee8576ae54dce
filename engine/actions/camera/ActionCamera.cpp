/*
 * Turns an eye, a centre and an up vector into a matrix on the target node. The setters and the
 * orbit's update change those vectors and then call applyLookAt, the one place that writes to the
 * node. The orbit works in spherical coordinates: its start fills in missing start values from the
 * current eye, and update turns the interpolated radius and angles back into an eye position.
 * Starting must therefore come before updating.
 */
#include "actions/camera/ActionCamera.h"

#include "actions/interval/ReverseTime.h"
#include "foundation/math/Mat4.h"
#include "scene/node/Node.h"

#include <math.h>

namespace stage2d {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.29578f;

}  // namespace

void ActionCamera::setEye(const Vec3& eye) {
    _eye = eye;
    applyLookAt();
}

void ActionCamera::setCenter(const Vec3& center) {
    _center = center;
    applyLookAt();
}

void ActionCamera::setUp(const Vec3& up) {
    _up = up;
    applyLookAt();
}

// Builds the look-at between a translation by the anchor and its opposite, so that the anchor acts
// as the origin: an anchor of (50, 20) gives T(50, 20) * lookAt * T(-50, -20). At a zero anchor
// both translations would be identities and are left out.
void ActionCamera::applyLookAt() {
    // Without a target the vectors are just stored; the next call made with a target uses all
    // three.
    if (_target == nullptr) return;
    Mat4 lookAt;
    Mat4::createLookAt(_eye, _center, _up, &lookAt);
    const Vec2& anchor = _target->getAnchorPointInPoints();
    const bool offset = !anchor.isZero();
    Mat4 m = Mat4::IDENTITY;
    if (offset) {
        Mat4 t;
        Mat4::createTranslation(anchor.x, anchor.y, 0.0f, &t);
        m = m * t;
    }
    m = m * lookAt;
    if (offset) {
        Mat4 t;
        Mat4::createTranslation(-anchor.x, -anchor.y, 0.0f, &t);
        m = m * t;
    }
    _target->setAdditionalTransform(m);
}

ActionCamera* ActionCamera::clone() const {
    auto* camera = new ActionCamera();
    camera->initWithDuration(0.0f);
    return autoreleasedOrNull(camera, true);
}

ActionInterval* ActionCamera::reverse() const { return ReverseTime::create(const_cast<ActionCamera*>(this)); }

OrbitCamera* OrbitCamera::create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX) {
    auto* camera = new OrbitCamera();
    return autoreleasedOrNull(
        camera, camera->initWithDuration(t, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX));
}

bool OrbitCamera::initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                   float angleX, float deltaAngleX) {
    if (!ActionInterval::initWithDuration(t)) return false;
    _radius = radius;
    _deltaRadius = deltaRadius;
    _angleZ = angleZ;
    _deltaAngleZ = deltaAngleZ;
    _angleX = angleX;
    _deltaAngleX = deltaAngleX;
    // The deltas are kept in degrees for clone and in radians for update. The start angles are
    // converted at start instead, because they may still be NaN here.
    _radDeltaZ = deltaAngleZ * kRadiansPerDegree;
    _radDeltaX = deltaAngleX * kRadiansPerDegree;
    return true;
}

// The zenith is measured from the z axis and the azimuth in the xy plane. asinf covers only -90 to
// 90 degrees, so a negative x is mirrored: an offset of (-1, 1, 0) gives 180 - 45 = 135 degrees,
// in radians. The default eye and centre give radius 1 and both angles 0.
void OrbitCamera::sphericalRadius(float* newRadius, float* zenith, float* azimuth) {
    const Vec3 d = _eye - _center;
    float r = ::sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    float s = ::sqrtf(d.x * d.x + d.y * d.y);
    // An eye straight above or on the centre would otherwise divide zero by zero and make the
    // angles NaN.
    if (s == 0.0f) s = kFltEpsilon;
    if (r == 0.0f) r = kFltEpsilon;
    *zenith = ::acosf(d.z / r);
    // `!(x < 0)` keeps a NaN x on the first branch.
    *azimuth = !(d.x < 0.0f) ? ::asinf(d.y / s) : 3.1415927f - ::asinf(d.y / s);
    *newRadius = r / kFltEpsilon;
}

void OrbitCamera::startWithTarget(Node* target) {
    ActionCamera::startWithTarget(target);
    float r, zenith, azimuth;
    sphericalRadius(&r, &zenith, &azimuth);
    // The values found are stored back, so a later start or a clone uses them and does not read
    // the eye again.
    if (::isnan(_radius)) _radius = r;
    if (::isnan(_angleZ)) _angleZ = zenith * kDegreesPerRadian;
    if (::isnan(_angleX)) _angleX = azimuth * kDegreesPerRadian;
    _radZ = _angleZ * kRadiansPerDegree;
    _radX = _angleX * kRadiansPerDegree;
}

void OrbitCamera::update(float t) {
    // Multiplying by the epsilon undoes the division in sphericalRadius. With angleZ 0,
    // deltaAngleZ 90 and both x angles 0, the eye goes from the centre plus (0, 0, r) at t 0 to
    // about the centre plus (r, 0, 0) at t 1.
    const float r = (_radius + _deltaRadius * t) * kFltEpsilon;
    const float za = _radZ + _radDeltaZ * t;
    const float xa = _radX + _radDeltaX * t;
    _eye = Vec3(::sinf(za) * ::cosf(xa) * r + _center.x, ::sinf(za) * ::sinf(xa) * r + _center.y,
                ::cosf(za) * r + _center.z);
    applyLookAt();
}

OrbitCamera* OrbitCamera::clone() const {
    return create(_duration, _radius, _deltaRadius, _angleZ, _deltaAngleZ, _angleX, _deltaAngleX);
}

}  // namespace stage2d
