/*
 * Changes a node's rotation, skew, content size or scale by linear interpolation. A start reads
 * the node's current value and, where the end is fixed or the change is a factor, works out the
 * change; each update then writes start plus change times progress. Because updates build on the
 * recorded start, a change made by others to the same property during the run is overwritten, and
 * a start must come before updates. SkewBy and ScaleBy run their base class's start and then
 * replace its deltas, so the inherited update serves them too. Clones are made from the values
 * given at creation.
 */
#include "actions/transform/TransformActions.h"

#include "scene/node/Node.h"

#include <math.h>

namespace stage2d {

namespace {

// Reduces the start angle (kept in `start`) and gives the short turn to `dst`.
float shortestTurn(float& start, float dst) {
    // fmodf keeps the sign, so start ends up between -360 and 360. One added or removed turn
    // brings raw differences of up to 540 either way within ±180. From start 350 to dst 10 the
    // difference is -340, which becomes 20; a difference of exactly 180 or -180 keeps its
    // direction.
    start = ::fmodf(start, 360.0f);
    float diff = dst - start;
    if (diff > 180.0f) diff -= 360.0f;
    if (diff < -180.0f) diff += 360.0f;
    return diff;
}

// The skew change, kept within ±180.
float wrappedDelta(float end, float start) {
    // Unlike shortestTurn this leaves start alone, so the caller reduces it beforehand. From -170
    // to 170 the raw 340 becomes -20.
    float delta = end - start;
    if (delta > 180.0f) delta -= 360.0f;
    if (delta < -180.0f) delta += 360.0f;
    return delta;
}

void readRotation(const Node* target, bool is3D, Vec3& into) {
    if (is3D) {
        into = target->getRotation3D();
    } else {
        // This branch leaves into.z as it was; the matching branch of writeRotation does not read
        // z, so that value never reaches the node.
        into.x = target->getRotationSkewX();
        into.y = target->getRotationSkewY();
    }
}

void writeRotation(Node* target, bool is3D, const Vec3& start, const Vec3& change, float t) {
    // Must be given the same is3D as the readRotation that filled start, or the angles of one kind
    // would be written to the properties of the other.
    if (is3D) {
        target->setRotation3D(Vec3(start.x + change.x * t, start.y + change.y * t, start.z + change.z * t));
    } else {
        target->setRotationSkewX(start.x + change.x * t);
        target->setRotationSkewY(start.y + change.y * t);
    }
}

}  // namespace

RotateTo* RotateTo::create(float duration, float dstAngle) { return create(duration, dstAngle, dstAngle); }

RotateTo* RotateTo::create(float duration, float dstAngleX, float dstAngleY) {
    auto* action = new RotateTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, dstAngleX, dstAngleY));
}

RotateTo* RotateTo::create(float duration, const Vec3& dstAngle3D) {
    auto* action = new RotateTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, dstAngle3D));
}

bool RotateTo::initWithDuration(float duration, float dstAngleX, float dstAngleY) {
    ActionInterval::initWithDuration(duration);
    _dstAngle.x = dstAngleX;
    _dstAngle.y = dstAngleY;
    return true;
}

bool RotateTo::initWithDuration(float duration, const Vec3& dstAngle3D) {
    ActionInterval::initWithDuration(duration);
    _dstAngle = dstAngle3D;
    // Set only by this overload. The flag decides which node properties are read and written, and
    // which create overload clone calls.
    _is3D = true;
    return true;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    readRotation(target, _is3D, _startAngle);
    // shortestTurn also rewrites _startAngle with the reduced angle, so an update at time 0 sets a
    // node found at 370 to 10.
    _diffAngle.x = shortestTurn(_startAngle.x, _dstAngle.x);
    _diffAngle.y = shortestTurn(_startAngle.y, _dstAngle.y);
    _diffAngle.z = shortestTurn(_startAngle.z, _dstAngle.z);
}

void RotateTo::update(float time) {
    if (_target) writeRotation(_target, _is3D, _startAngle, _diffAngle, time);
}

RotateTo* RotateTo::clone() const {
    // The 2D angles go through the two-float overload because the Vec3 one would set _is3D in the
    // copy.
    return _is3D ? create(_duration, _dstAngle) : create(_duration, _dstAngle.x, _dstAngle.y);
}

RotateBy* RotateBy::create(float duration, float deltaAngle) { return create(duration, deltaAngle, deltaAngle); }

RotateBy* RotateBy::create(float duration, float deltaAngleZ_X, float deltaAngleZ_Y) {
    auto* action = new RotateBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, deltaAngleZ_X, deltaAngleZ_Y));
}

RotateBy* RotateBy::create(float duration, const Vec3& deltaAngle3D) {
    auto* action = new RotateBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, deltaAngle3D));
}

bool RotateBy::initWithDuration(float duration, float deltaAngleZ_X, float deltaAngleZ_Y) {
    ActionInterval::initWithDuration(duration);
    _deltaAngle.x = deltaAngleZ_X;
    _deltaAngle.y = deltaAngleZ_Y;
    return true;
}

bool RotateBy::initWithDuration(float duration, const Vec3& deltaAngle3D) {
    ActionInterval::initWithDuration(duration);
    _deltaAngle = deltaAngle3D;
    _is3D = true;
    return true;
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The start is not reduced and the turn not shortened, unlike in RotateTo, so a _deltaAngle of
    // 720 makes two full turns.
    readRotation(target, _is3D, _startAngle);
}

void RotateBy::update(float time) {
    if (_target) writeRotation(_target, _is3D, _startAngle, _deltaAngle, time);
}

RotateBy* RotateBy::clone() const {
    return _is3D ? create(_duration, _deltaAngle) : create(_duration, _deltaAngle.x, _deltaAngle.y);
}

RotateBy* RotateBy::reverse() const {
    return _is3D ? create(_duration, -_deltaAngle) : create(_duration, -_deltaAngle.x, -_deltaAngle.y);
}

SkewTo* SkewTo::create(float t, float sx, float sy) {
    auto* action = new SkewTo();
    return autoreleasedOrNull(action, action->initWithDuration(t, sx, sy));
}

bool SkewTo::initWithDuration(float t, float sx, float sy) {
    ActionInterval::initWithDuration(t);
    _endSkewX = sx;
    _endSkewY = sy;
    return true;
}

void SkewTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The reductions differ by axis. A skew of 190 with an end of 30 starts at 10 on x and changes
    // by 20, while on y it stays 190 and changes by -160.
    _startSkewX = ::fmodf(target->getSkewX(), 180.0f);
    _deltaX = wrappedDelta(_endSkewX, _startSkewX);
    _startSkewY = ::fmodf(target->getSkewY(), 360.0f);
    _deltaY = wrappedDelta(_endSkewY, _startSkewY);
}

void SkewTo::update(float t) {
    if (_target == nullptr) return;
    _target->setSkewX(_startSkewX + _deltaX * t);
    _target->setSkewY(_startSkewY + _deltaY * t);
}

SkewTo* SkewTo::clone() const { return create(_duration, _endSkewX, _endSkewY); }

SkewBy* SkewBy::create(float t, float deltaSkewX, float deltaSkewY) {
    auto* action = new SkewBy();
    return autoreleasedOrNull(action, action->initWithDuration(t, deltaSkewX, deltaSkewY));
}

bool SkewBy::initWithDuration(float t, float sx, float sy) {
    SkewTo::initWithDuration(t, sx, sy);
    // SkewTo's init has put the amounts in the end fields, which startWithTarget overwrites, so
    // these fields keep them for clone, reverse and later starts.
    _skewX = sx;
    _skewY = sy;
    return true;
}

void SkewBy::startWithTarget(Node* target) {
    SkewTo::startWithTarget(target);
    // Replaces the wrapped change computed by SkewTo's start with the full amount: a start skew of
    // 30 and an amount of 200 run to 230, with no wrap at 180.
    _deltaX = _skewX;
    _deltaY = _skewY;
    _endSkewX = _startSkewX + _deltaX;
    _endSkewY = _startSkewY + _deltaY;
}

SkewBy* SkewBy::clone() const { return create(_duration, _skewX, _skewY); }
ActionInterval* SkewBy::reverse() const { return create(_duration, -_skewX, -_skewY); }

ResizeTo* ResizeTo::create(float duration, const Size& finalSize) {
    auto* action = new ResizeTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, finalSize));
}

bool ResizeTo::initWithDuration(float duration, const Size& finalSize) {
    ActionInterval::initWithDuration(duration);
    _finalSize = finalSize;
    return true;
}

void ResizeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _initialSize = target->getContentSize();
    // Must follow the read of _initialSize. Going from width 100 to 40 gives -60, so at time 0.5
    // the width is 70.
    _sizeDelta = _finalSize - _initialSize;
}

void ResizeTo::update(float time) {
    if (_target) _target->setContentSize(_initialSize + _sizeDelta * time);
}

ResizeTo* ResizeTo::clone() const { return create(_duration, _finalSize); }

ResizeBy* ResizeBy::create(float duration, const Size& deltaSize) {
    auto* action = new ResizeBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, deltaSize));
}

bool ResizeBy::initWithDuration(float duration, const Size& deltaSize) {
    ActionInterval::initWithDuration(duration);
    _sizeDelta = deltaSize;
    return true;
}

void ResizeBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _previousSize = _startSize = target->getContentSize();
}

void ResizeBy::update(float time) {
    // Built on _startSize rather than the current size, so successive updates do not add up: width
    // 100 with a delta of 50 gives 125 at time 0.5 and 150 at time 1.
    if (_target) _target->setContentSize(_startSize + _sizeDelta * time);
}

ResizeBy* ResizeBy::clone() const { return create(_duration, _sizeDelta); }
ResizeBy* ResizeBy::reverse() const { return create(_duration, Size(-_sizeDelta.width, -_sizeDelta.height)); }

ScaleTo* ScaleTo::create(float duration, float s) { return create(duration, s, s, s); }
// The z end is 1, so a node with another z scale is brought to 1 as well.
ScaleTo* ScaleTo::create(float duration, float sx, float sy) { return create(duration, sx, sy, 1.0f); }

ScaleTo* ScaleTo::create(float duration, float sx, float sy, float sz) {
    auto* action = new ScaleTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, sx, sy, sz));
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy, float sz) {
    ActionInterval::initWithDuration(duration);
    _endScaleX = sx;
    _endScaleY = sy;
    _endScaleZ = sz;
    return true;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _startScaleZ = target->getScaleZ();
    // Kept as a difference so that update can add a share of it: from scale 1 to 3 the delta is 2,
    // giving 1.5 at time 0.25.
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
    _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float time) {
    if (_target == nullptr) return;
    _target->setScaleX(_startScaleX + _deltaX * time);
    _target->setScaleY(_startScaleY + _deltaY * time);
    _target->setScaleZ(_startScaleZ + _deltaZ * time);
}

ScaleTo* ScaleTo::clone() const { return create(_duration, _endScaleX, _endScaleY, _endScaleZ); }

ScaleBy* ScaleBy::create(float duration, float s) { return create(duration, s, s, s); }
// Here the z value is a factor, and 1 makes the z delta zero, so the z scale stays as found at the
// start.
ScaleBy* ScaleBy::create(float duration, float sx, float sy) { return create(duration, sx, sy, 1.0f); }

ScaleBy* ScaleBy::create(float duration, float sx, float sy, float sz) {
    auto* action = new ScaleBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, sx, sy, sz));
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // For this class the _endScale fields hold factors, not end values, so the deltas from
    // ScaleTo's start are replaced. Scale 2 with factor 3 gets 2 * 3 - 2 = 4 and ends at 6. The
    // factors themselves are left unchanged, which lets clone and reverse use them after a start.
    _deltaX = _startScaleX * _endScaleX - _startScaleX;
    _deltaY = _startScaleY * _endScaleY - _startScaleY;
    _deltaZ = _startScaleZ * _endScaleZ - _startScaleZ;
}

ScaleBy* ScaleBy::clone() const { return create(_duration, _endScaleX, _endScaleY, _endScaleZ); }
// A factor is undone by its inverse, not its negative: factor 4 takes scale 2 to 8, and the
// reverse factor 0.25 takes 8 back to 2.
ScaleBy* ScaleBy::reverse() const { return create(_duration, 1 / _endScaleX, 1 / _endScaleY, 1 / _endScaleZ); }

}  // namespace stage2d
