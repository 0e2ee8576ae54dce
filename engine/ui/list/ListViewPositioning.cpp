// The position-based operations of a list view: the item nearest a point,
// jumping and scrolling an item's anchor onto a spot of the view, and magnetic
// snapping, which brings the nearest item onto a fixed spot after a release or
// an inertia scroll and widens the edges so the end items can reach that spot.
#include "ui/list/ListView.h"

#include "foundation/base/ScopedRetain.h"

namespace stage2d::ui {

namespace {
// Fractions of a size, from the bottom left corner. Callers use the same pair for the spot in the
// view and the point on the item: TOP puts an item's top middle on the view's top middle.
// BOTH_ENDS gives the top left corner, which is the start of the list on either axis.
Vec2 anchorOf(ListView::MagneticType type) {
    switch (type) {
        case ListView::MagneticType::NONE:
            return Vec2(0.0f, 0.0f);
        case ListView::MagneticType::CENTER:
            return Vec2(0.5f, 0.5f);
        case ListView::MagneticType::BOTH_ENDS:
            return Vec2(0.0f, 1.0f);
        case ListView::MagneticType::LEFT:
            return Vec2(0.0f, 0.5f);
        case ListView::MagneticType::RIGHT:
            return Vec2(1.0f, 0.5f);
        case ListView::MagneticType::TOP:
            return Vec2(0.5f, 1.0f);
        case ListView::MagneticType::BOTTOM:
            return Vec2(0.5f, 0.0f);
    }
    // Reached just for a value outside the enum, since each named type returns above.
    return Vec2::ZERO;
}

const Vec2 kMiddle(0.5f, 0.5f);
}  // namespace

// Interpolates between the item's edges: a left edge at 100 and a width of 40 with anchor 0.5 give
// x = 120.
Vec2 ListView::itemPoint(const Widget* item, const Vec2& anchor) {
    const Size& size = item->getContentSize();
    return Vec2(item->getLeftBoundary() + size.width * anchor.x, item->getBottomBoundary() + size.height * anchor.y);
}

// Needs items already placed by a layout, since the search trusts list order to be spatial order.
// Each round drops the half next to the farther end. For points at 0, 10, 20, 30 and 40 and a
// target of 12, the ends are 12 and 28 away, so the last index moves to 2; then 12 against 8 moves
// the first to 1; of the pair 1 and 2, item 1 wins with 2 against 8.
Widget* ListView::getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const {
    if (_items.empty()) return nullptr;
    // Items lie in list order along one line: bisect on the distances of the ends.
    ssize_t first = 0;
    ssize_t last = static_cast<ssize_t>(_items.size()) - 1;
    float firstDistance = (targetPosition - itemPoint(_items.at(0), itemAnchorPoint)).length();
    float lastDistance =
        (targetPosition - itemPoint(_items.at(static_cast<std::size_t>(last)), itemAnchorPoint)).length();
    while (true) {
        // True just for a list of one item: longer ranges shrink to a neighbouring pair and return
        // below.
        if (first == last) return _items.at(static_cast<std::size_t>(first));
        if (last - first == 1) {
            // On equal distances the item earlier in the list wins.
            return _items.at(static_cast<std::size_t>(firstDistance <= lastDistance ? first : last));
        }
        // At least one index lies between the ends here, so the middle differs from both and the
        // range shrinks every round.
        const ssize_t mid = (first + last) / 2;
        const float midDistance =
            (targetPosition - itemPoint(_items.at(static_cast<std::size_t>(mid)), itemAnchorPoint)).length();
        if (firstDistance <= lastDistance) {
            last = mid;
            lastDistance = midDistance;
        } else {
            first = mid;
            firstDistance = midDistance;
        }
    }
}

Widget* ListView::getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView,
                                                        const Vec2& itemAnchorPoint) const {
    // Subtracting the container's position turns a point of the view into one of the container. In
    // a view 300 high with the container at y = -200, the ratio 0.5 gives 150 + 200 = 350.
    const Vec2 target = Vec2(_contentSize.width * positionRatioInView.x, _contentSize.height * positionRatioInView.y) -
                        _innerContainer->getPosition();
    return getClosestItemToPosition(target, itemAnchorPoint);
}

Widget* ListView::getCenterItemInCurrentView() const { return getClosestItemToPositionInCurrentView(kMiddle, kMiddle); }

// Picks the item whose middle is nearest the middle of the view's left edge, so it may be partly
// outside the view. The edge queries answer null when the list does not run along their axis, BOTH
// included.
Widget* ListView::getLeftmostItemInCurrentView() const {
    if (_direction != Direction::HORIZONTAL) return nullptr;
    return getClosestItemToPositionInCurrentView(Vec2(0.0f, 0.5f), kMiddle);
}

Widget* ListView::getRightmostItemInCurrentView() const {
    if (_direction != Direction::HORIZONTAL) return nullptr;
    return getClosestItemToPositionInCurrentView(Vec2(1.0f, 0.5f), kMiddle);
}

Widget* ListView::getTopmostItemInCurrentView() const {
    if (_direction != Direction::VERTICAL) return nullptr;
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 1.0f), kMiddle);
}

// Y grows upward, so the bottom edge is ratio 0 and the top edge is ratio 1.
Widget* ListView::getBottommostItemInCurrentView() const {
    if (_direction != Direction::VERTICAL) return nullptr;
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 0.0f), kMiddle);
}

// Gives the container position that puts the item's anchor on the spot, since that position plus
// the item's point must equal the spot. In a view 300 high, an item point at y = 350 reaches ratio
// 0.5 with the container at 150 - 350 = -200.
Vec2 ListView::destinationOf(const Widget* item, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) const {
    return Vec2(_contentSize.width * positionRatioInView.x, _contentSize.height * positionRatioInView.y) -
           itemPoint(item, itemAnchorPoint);
}

void ListView::jumpToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) {
    Widget* item = getItem(itemIndex);
    if (!item) return;
    // The layout's container move may reach a listener that removes the list
    // or the item.
    ScopedRetain keep(this);
    ScopedRetain keepItem(item);
    doLayout();
    Vec2 destination = destinationOf(item, positionRatioInView, itemAnchorPoint);
    // With bouncing off, nothing would pull the container back later, so the target is corrected
    // now. getOvershoot takes the move from the current position, not the target itself: from 0 to
    // 30 with the edge at 0 it returns -30, and the container stays at 0.
    if (!_bounceEnabled) destination += getOvershoot(destination - getInnerContainerPosition());
    jumpToDestination(destination);
}

void ListView::scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) {
    scrollToItem(itemIndex, positionRatioInView, itemAnchorPoint, _scrollTime);
}

// Aims with the positions as they stand and runs no layout, so a caller with changes pending
// should call doLayout first, as startMagneticScroll does. An index without an item is ignored.
void ListView::scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                            float timeInSec) {
    Widget* item = getItem(itemIndex);
    if (!item) return;
    startAutoScrollToDestination(destinationOf(item, positionRatioInView, itemAnchorPoint), timeInSec, true);
}

// --- magnetic snapping -------------------------------------------------------------------------------

void ListView::startMagneticScroll() {
    if (_items.empty() || _magneticType == MagneticType::NONE) return;
    // Items not laid out yet all sit where they were added, and the layout
    // that follows moves the container under the scroll started here: the
    // snap would aim at the wrong item from a start that no longer holds, and
    // carry the container past its far end. As a jump does, the snap lays the
    // items out first. The layout's container move may reach a listener that
    // removes the list.
    ScopedRetain keep(this);
    doLayout();
    // Asked again because a listener reached by the layout may have emptied the list or turned
    // snapping off.
    if (_items.empty() || _magneticType == MagneticType::NONE) return;
    const Vec2 anchor = anchorOf(_magneticType);
    const Vec2 target =
        Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y) - getInnerContainerPosition();
    Widget* item = getClosestItemToPosition(target, anchor);
    scrollToItem(getIndex(item), anchor, anchor, _scrollTime);
}

// The allowed edges depend on the type, so the cached overshoot is dropped before the snap can use
// it. The snap starts at once, even when the type is unchanged.
void ListView::setMagneticType(MagneticType type) {
    _magneticType = type;
    markOvershootDirty();
    startMagneticScroll();
}

void ListView::handleRelease(Touch* touch) {
    ScrollView::handleRelease(touch);
    // If the base has started a scroll on release, a snap here would replace it; an inertia scroll
    // has its end adjusted in startEasedAutoScroll instead.
    if (!_autoScrolling) startMagneticScroll();
}

// Bends an inertia scroll so that it ends with an item on the magnetic spot. A move that would
// overshoot the edges keeps its length and is left to the base.
void ListView::startEasedAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) {
    Vec2 delta = deltaMove;
    if (!_items.empty() && _magneticType != MagneticType::NONE) {
        delta = flattenVectorByDirection(delta);
        const Vec2 out = getOvershoot(delta);
        if (out.x == 0.0f && out.y == 0.0f) {
            MagneticType type = _magneticType;
            if (type == MagneticType::BOTH_ENDS) {
                if (_direction == Direction::HORIZONTAL) {
                    // A container moving right uncovers items on the left, so the left end is the
                    // one to align; moving up uncovers lower items, so the bottom is. A zero move
                    // falls to RIGHT or TOP.
                    type = delta.x > 0.0f ? MagneticType::LEFT : MagneticType::RIGHT;
                } else if (_direction == Direction::VERTICAL) {
                    type = delta.y > 0.0f ? MagneticType::BOTTOM : MagneticType::TOP;
                }
            }
            const Vec2 anchor = anchorOf(type);
            const Vec2 spot =
                Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y) - getInnerContainerPosition();
            // After moving by delta, the container point under the spot is spot - delta. With the
            // spot at 150 and a delta of 40, the search runs around 110; if the nearest item point
            // is 100, the new delta is 150 - 100 = 50, which lands it on the spot.
            Widget* item = getClosestItemToPosition(spot - delta, anchor);
            delta = spot - itemPoint(item, anchor);
        }
    }
    ScrollView::startEasedAutoScroll(delta, initialVelocity);
}

// Returns the correction that brings the container back within its edges after a move by addition,
// or zero if it stays inside. For one-spot magnetic types the edges are shifted so that the first
// and last items can reach the spot; otherwise the base rule applies.
Vec2 ListView::getOvershoot(const Vec2& addition) {
    if (!_magneticAllowsOvershoot || _items.empty() || _magneticType == MagneticType::NONE ||
        _magneticType == MagneticType::BOTH_ENDS) {
        return ScrollView::getOvershoot(addition);
    }
    const bool zero = addition.x == 0.0f && addition.y == 0.0f;
    // A zero addition asks about the current position and is the one answer cached, so whatever
    // alters the edges or the items must mark it dirty.
    if (zero && !_overshootCacheDirty) return _overshootCache;

    const Vec2 own(_contentSize.width, _contentSize.height);
    const Size& firstSize = _items.front()->getContentSize();
    const Size& lastSize = _items.back()->getContentSize();
    // Space left in the view beside the end item. It is negative for an item larger than the view,
    // which moves the edges outward and still lets the item line up.
    const Vec2 firstRoom = own - Vec2(firstSize.width, firstSize.height);
    const Vec2 lastRoom = own - Vec2(lastSize.width, lastSize.height);
    Vec2 first;
    Vec2 last;
    switch (_magneticType) {
        case MagneticType::CENTER:
            // In a view 300 wide, a first item of 100 leaves 200, so the container's left edge may
            // come in to 100 and the item's middle sits at 150. A last item of 60 leaves 240, and
            // the right edge may come in to 180, again centring it at 150.
            first = firstRoom / 2.0f;
            last = lastRoom / 2.0f;
            break;
        case MagneticType::LEFT:
        case MagneticType::TOP:
            // The first item already rests at this side, so just the last one needs extra travel
            // to get there; for RIGHT and BOTTOM it is the other way round.
            last = lastRoom;
            break;
        case MagneticType::RIGHT:
        case MagneticType::BOTTOM:
            first = firstRoom;
            break;
        default:
            break;
    }
    const float leftEdge = _leftBoundary + first.x;
    const float rightEdge = _rightBoundary - last.x;
    // The first item is the top one in a vertical list, so its room lowers the top edge, and the
    // last item's room raises the bottom edge.
    const float topEdge = _topBoundary - first.y;
    const float bottomEdge = _bottomBoundary + last.y;

    Vec2 out;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    const float right = _innerContainer->getRightBoundary() + addition.x;
    // The left edge is tested first and wins if the container falls short on both sides; the top
    // does the same below. A left side at 120 against an edge of 100 gives -20.
    if (left > leftEdge) {
        out.x = leftEdge - left;
    } else if (right < rightEdge) {
        out.x = rightEdge - right;
    }
    const float top = _innerContainer->getTopBoundary() + addition.y;
    const float bottom = _innerContainer->getBottomBoundary() + addition.y;
    if (top < topEdge) {
        out.y = topEdge - top;
    } else if (bottom > bottomEdge) {
        out.y = bottomEdge - bottom;
    }
    if (zero) {
        _overshootCache = out;
        _overshootCacheDirty = false;
    }
    return out;
}

}  // namespace stage2d::ui
