#pragma once

#include "actions/interval/ActionInterval.h"
#include "actions/spline/PointArray.h"

namespace stage2d {

// Moves a node along a cardinal spline through control points (absolute for
// the "To" forms, relative to the start for the "By" forms); Catmull-Rom is
// tension 0.5. Displacements made by others are carried along, but only on
// updates that see one. An empty point array is refused at creation (null and
// a log line); a single point holds the node on it.
class CardinalSplineTo : public ActionInterval {
public:
    static CardinalSplineTo* create(float duration, PointArray* points, float tension);
    bool initWithDuration(float duration, PointArray* points, float tension);

    void setPoints(PointArray* points) { _points.reset(points); }
    PointArray* getPoints() const { return _points.get(); }

    void startWithTarget(Node* target) override;
    void update(float time) override;
    virtual void updatePosition(const Vec2& newPos);
    CardinalSplineTo* clone() const override;
    CardinalSplineTo* reverse() const override;

    CardinalSplineTo() = default;

protected:
    Retained<PointArray> _points;
    float _deltaT = 0.0f;
    float _tension = 0.0f;
    Vec2 _previousPosition;
    Vec2 _accumulatedDiff;
};

class CardinalSplineBy : public CardinalSplineTo {
public:
    static CardinalSplineBy* create(float duration, PointArray* points, float tension);

    void startWithTarget(Node* target) override;
    void updatePosition(const Vec2& newPos) override;
    CardinalSplineBy* clone() const override;
    CardinalSplineBy* reverse() const override;

    CardinalSplineBy() = default;

protected:
    Vec2 _startPosition;
};

class CatmullRomTo : public CardinalSplineTo {
public:
    static CatmullRomTo* create(float dt, PointArray* points);
    bool initWithDuration(float dt, PointArray* points);
    CatmullRomTo* clone() const override;
    CatmullRomTo* reverse() const override;
};

class CatmullRomBy : public CardinalSplineBy {
public:
    static CatmullRomBy* create(float dt, PointArray* points);
    bool initWithDuration(float dt, PointArray* points);
    CatmullRomBy* clone() const override;
    CatmullRomBy* reverse() const override;
};

// The relative points of the way back along a "By" spline.
PointArray* reverseRelativePoints(const PointArray* points);

}  // namespace stage2d
