#pragma once

#include "actions/base/Action.h"
#include "foundation/math/Rect.h"

namespace stage2d {

// Moves its target so that another node (the followed node) stays at a fixed
// place on the screen: the centre plus the offsets. With a world rectangle the
// target's position is clamped so the screen never shows outside the world.
// The window size is read once, at creation. Done once the followed node
// stops running.
class Follow : public Action {
public:
    static Follow* create(Node* followedNode, const Rect& rect = Rect::ZERO);
    static Follow* createWithOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect = Rect::ZERO);
    bool initWithTarget(Node* followedNode, const Rect& rect = Rect::ZERO);
    bool initWithTargetAndOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect = Rect::ZERO);

    bool isBoundarySet() const { return _boundarySet; }
    void setBoundarySet(bool value) { _boundarySet = value; }

    void step(float dt) override;
    bool isDone() const override;
    Follow* clone() const override;
    Follow* reverse() const override;

    Follow() = default;

protected:
    ~Follow() override;

    Node* _followedNode = nullptr;
    bool _boundarySet = false;
    bool _boundaryFullyCovered = false;
    Vec2 _halfScreenSize;
    Vec2 _fullScreenSize;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _offsetX = 0.0f;
    float _offsetY = 0.0f;
    Rect _worldRect;
};

}  // namespace stage2d
