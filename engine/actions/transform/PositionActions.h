#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"

namespace stage2d {

// Position actions stack: every update first takes over whatever moved the
// node since the previous update (another action, a script), then adds its
// own offset, so several of them add up instead of overwriting each other.
// The "To" forms compute their delta once, at the start; they have no reverse.

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& deltaPosition);
    static MoveBy* create(float duration, const Vec3& deltaPosition);
    bool initWithDuration(float duration, const Vec3& deltaPosition);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

    MoveBy() = default;

protected:
    bool _is3D = false;
    Vec3 _positionDelta;
    Vec3 _startPosition;
    Vec3 _previousPosition;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    static MoveTo* create(float duration, const Vec3& position);
    bool initWithDuration(float duration, const Vec3& position);

    void startWithTarget(Node* target) override;
    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }

    MoveTo() = default;

protected:
    Vec3 _endPosition;
};

// Arcs of the given height along the line to start + delta, `jumps` of them.
class JumpBy : public ActionInterval {
public:
    // Null (with a log line) when jumps is negative.
    static JumpBy* create(float duration, const Vec2& position, float height, int jumps);
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    JumpBy* clone() const override;
    JumpBy* reverse() const override;

    JumpBy() = default;

protected:
    Vec2 _startPosition;
    Vec2 _delta;
    float _height = 0.0f;
    int _jumps = 0;
    Vec2 _previousPosition;
};

class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    void startWithTarget(Node* target) override;
    JumpTo* clone() const override;
    JumpTo* reverse() const override { return nullptr; }

    JumpTo() = default;

protected:
    Vec2 _endPosition;
};

// End position and two control points; relative to the start for BezierBy,
// absolute for BezierTo.
struct BezierConfig {
    Vec2 endPosition;
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
};

class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float t, const BezierConfig& c);
    bool initWithDuration(float t, const BezierConfig& c);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    BezierBy* clone() const override;
    BezierBy* reverse() const override;

    BezierBy() = default;

protected:
    BezierConfig _config;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

class BezierTo : public BezierBy {
public:
    static BezierTo* create(float t, const BezierConfig& c);
    bool initWithDuration(float t, const BezierConfig& c);

    void startWithTarget(Node* target) override;
    BezierTo* clone() const override;
    BezierTo* reverse() const override { return nullptr; }

    BezierTo() = default;

protected:
    BezierConfig _toConfig;
};

}  // namespace stage2d
