/*
 * Scrolls a target by setting its position against that of a followed node. The init method turns
 * the window and world sizes into a screen point and four limits; step then subtracts, clamps and
 * writes the position. The factories and clone go through that same init method, which takes the
 * reference that the destructor gives back.
 */
#include "actions/base/Follow.h"

#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"

#include <utility>

namespace stage2d {

namespace {

float clampBetween(float value, float low, float high) {
    if (low > high) std::swap(low, high);
    if (value < low) return low;
    return value < high ? value : high;
}

}  // namespace

Follow::~Follow() {
    if (_followedNode) _followedNode->release();
}

Follow* Follow::create(Node* followedNode, const Rect& rect) {
    return createWithOffset(followedNode, 0.0f, 0.0f, rect);
}

Follow* Follow::createWithOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect) {
    auto* follow = new Follow();
    return autoreleasedOrNull(follow, follow->initWithTargetAndOffset(followedNode, xOffset, yOffset, rect));
}

bool Follow::initWithTarget(Node* followedNode, const Rect& rect) {
    return initWithTargetAndOffset(followedNode, 0.0f, 0.0f, rect);
}

bool Follow::initWithTargetAndOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect) {
    if (followedNode == nullptr) {
        log("Follow::initWithTarget error: followedNode is nullptr!");
        return false;
    }
    // Taking the new reference before dropping the old one matters when both are the same node:
    // released first, it could be destroyed while still needed here.
    followedNode->retain();
    if (_followedNode) _followedNode->release();
    _followedNode = followedNode;
    _worldRect = rect;
    _boundarySet = !rect.equals(Rect::ZERO);
    _boundaryFullyCovered = false;

    const Size& winSize = Director::getInstance()->getWinSize();
    _fullScreenSize.set(winSize.width, winSize.height);
    _halfScreenSize = _fullScreenSize * 0.5f;
    // The offsets move the screen point but stay out of _fullScreenSize, so the limits below do
    // not depend on them.
    _halfScreenSize.x += xOffset;
    _halfScreenSize.y += yOffset;
    _offsetX = xOffset;
    _offsetY = yOffset;

    if (_boundarySet) {
        // The limits are target positions, hence the minus signs. With a screen 480 wide and a
        // world from 0 to 1000 they are -520 and 0: without an offset, a followed node at x 100
        // asks for 240 - 100 = 140 and gets 0, one at 900 asks for -660 and gets -520.
        _leftBoundary = -((rect.origin.x + rect.size.width) - _fullScreenSize.x);
        _rightBoundary = -rect.origin.x;
        _topBoundary = -rect.origin.y;
        _bottomBoundary = -((rect.origin.y + rect.size.height) - _fullScreenSize.y);
        // A world narrower (or lower) than the screen: the range collapses to its middle.
        if (_rightBoundary < _leftBoundary) _rightBoundary = _leftBoundary = (_leftBoundary + _rightBoundary) / 2;
        // A world 200 high starting at 0 on a screen 320 high gives top 0 and bottom 120, so both
        // become 60.
        if (_topBoundary < _bottomBoundary) _topBoundary = _bottomBoundary = (_topBoundary + _bottomBoundary) / 2;
        if (_topBoundary == _bottomBoundary && _leftBoundary == _rightBoundary) _boundaryFullyCovered = true;
    }
    return true;
}

void Follow::step(float dt) {
    (void)dt;
    if (_followedNode == nullptr || _target == nullptr) return;
    if (_boundarySet) {
        if (_boundaryFullyCovered) return;
        const Vec2 p = _halfScreenSize - _followedNode->getPosition();
        _target->setPosition(clampBetween(p.x, _leftBoundary, _rightBoundary),
                             clampBetween(p.y, _bottomBoundary, _topBoundary));
    } else {
        _target->setPosition(_halfScreenSize - _followedNode->getPosition());
    }
}

// One made by new that follows no node is done at once.
bool Follow::isDone() const { return _followedNode == nullptr || !_followedNode->isRunning(); }

Follow* Follow::clone() const {
    return _followedNode ? createWithOffset(_followedNode, _offsetX, _offsetY, _worldRect) : nullptr;
}
Follow* Follow::reverse() const { return clone(); }

}  // namespace stage2d
