#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec3.h"

namespace stage2d {

// Rotation, skew, scale and content-size actions. A "To" action reads the
// node's value at its start and moves to a fixed end (no reverse); a "By"
// action moves by a fixed amount (its reverse moves back).

// Turns the short way: the start is reduced modulo 360 and the turn kept
// within ±180, so 350 → 10 turns +20 and ends at 370.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float dstAngle);
    static RotateTo* create(float duration, float dstAngleX, float dstAngleY);
    static RotateTo* create(float duration, const Vec3& dstAngle3D);
    bool initWithDuration(float duration, float dstAngleX, float dstAngleY);
    bool initWithDuration(float duration, const Vec3& dstAngle3D);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    RotateTo* clone() const override;
    RotateTo* reverse() const override { return nullptr; }

    RotateTo() = default;

protected:
    bool _is3D = false;
    Vec3 _dstAngle;
    Vec3 _startAngle;
    Vec3 _diffAngle;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* create(float duration, float deltaAngleZ_X, float deltaAngleZ_Y);
    static RotateBy* create(float duration, const Vec3& deltaAngle3D);
    bool initWithDuration(float duration, float deltaAngleZ_X, float deltaAngleZ_Y);
    bool initWithDuration(float duration, const Vec3& deltaAngle3D);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

    RotateBy() = default;

protected:
    bool _is3D = false;
    Vec3 _deltaAngle;
    Vec3 _startAngle;
};

// The start skew is reduced (x modulo 180, y modulo 360) and the change kept
// within ±180. Must only be updated after a start.
class SkewTo : public ActionInterval {
public:
    static SkewTo* create(float t, float sx, float sy);
    bool initWithDuration(float t, float sx, float sy);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    SkewTo* clone() const override;
    ActionInterval* reverse() const override { return nullptr; }

    SkewTo() = default;

protected:
    float _skewX = 0.0f, _skewY = 0.0f;
    float _startSkewX = 0.0f, _startSkewY = 0.0f;
    float _endSkewX = 0.0f, _endSkewY = 0.0f;
    float _deltaX = 0.0f, _deltaY = 0.0f;
};

class SkewBy : public SkewTo {
public:
    static SkewBy* create(float t, float deltaSkewX, float deltaSkewY);
    bool initWithDuration(float t, float sx, float sy);

    void startWithTarget(Node* target) override;
    SkewBy* clone() const override;
    ActionInterval* reverse() const override;

    SkewBy() = default;

protected:
};

class ResizeTo : public ActionInterval {
public:
    static ResizeTo* create(float duration, const Size& finalSize);
    bool initWithDuration(float duration, const Size& finalSize);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    ResizeTo* clone() const override;
    ResizeTo* reverse() const override { return nullptr; }

    ResizeTo() = default;

protected:
    Size _initialSize;
    Size _finalSize;
    Size _sizeDelta;
};

// Does not stack: a size changed by someone else is overwritten.
class ResizeBy : public ActionInterval {
public:
    static ResizeBy* create(float duration, const Size& deltaSize);
    bool initWithDuration(float duration, const Size& deltaSize);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    ResizeBy* clone() const override;
    ResizeBy* reverse() const override;

    ResizeBy() = default;

protected:
    Size _sizeDelta;
    Size _startSize;
    Size _previousSize;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float s);
    static ScaleTo* create(float duration, float sx, float sy);
    static ScaleTo* create(float duration, float sx, float sy, float sz);
    bool initWithDuration(float duration, float sx, float sy, float sz);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    ScaleTo* clone() const override;
    ScaleTo* reverse() const override { return nullptr; }

    ScaleTo() = default;

protected:
    float _startScaleX = 0.0f, _startScaleY = 0.0f, _startScaleZ = 0.0f;
    float _endScaleX = 0.0f, _endScaleY = 0.0f, _endScaleZ = 0.0f;
    float _deltaX = 0.0f, _deltaY = 0.0f, _deltaZ = 0.0f;
};

// Multiplies the scale found at the start.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float s);
    static ScaleBy* create(float duration, float sx, float sy);
    static ScaleBy* create(float duration, float sx, float sy, float sz);

    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;

    ScaleBy() = default;

protected:
};

}  // namespace stage2d
