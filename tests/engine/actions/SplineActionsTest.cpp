/*
 * Checks the point lists, the curve formula and the actions that move a node along a curve, from
 * the bottom up. Each test builds its points with one small helper, then drives an action by hand:
 * startWithTarget first, then update with a time from 0 to 1. No action manager runs, so the node
 * moves only when a test says so. Positions are compared with worked values or with the curve
 * function itself.
 */
#include "ActionTestSupport.h"
#include "actions/spline/CardinalSplineActions.h"
#include "actions/spline/PointArray.h"

#include <gtest/gtest.h>

namespace stage2d::test {
namespace {

using SplineActionsTest = ActionTest;

PointArray* points(std::initializer_list<Vec2> list) {
    // The size passed here is no starting count: the array holds just the points added below.
    PointArray* array = PointArray::create(static_cast<ssize_t>(list.size()));
    for (const Vec2& p : list) array->addControlPoint(p);
    return array;
}

TEST_F(SplineActionsTest, PointArrayClampsLookUpsAndReversesIntoACopy) {
    PointArray* array = points({{1, 1}, {2, 2}, {3, 3}});
    EXPECT_EQ(array->getControlPointAtIndex(-1), Vec2(1, 1));
    // Indexes outside the list give the nearest end instead of failing, here the last of three
    // points for index 8.
    EXPECT_EQ(array->getControlPointAtIndex(array->count() + 5), Vec2(3, 3));
    PointArray* reversed = array->reverse();
    EXPECT_EQ(reversed->getControlPoints(), std::vector<Vec2>({{3, 3}, {2, 2}, {1, 1}}));
    EXPECT_EQ(array->getControlPoints(), std::vector<Vec2>({{1, 1}, {2, 2}, {3, 3}}));
    // The list goes from 1, 2, 3 to 0, 1, 2, 3, then loses index 3 to become 0, 1, 2, and is
    // turned round in place. Unlike reverse(), all three calls change the array itself.
    array->insertControlPoint(Vec2(0, 0), 0);
    array->removeControlPointAtIndex(3);
    array->reverseInPlace();
    EXPECT_EQ(array->getControlPoints(), std::vector<Vec2>({{2, 2}, {1, 1}, {0, 0}}));
}

TEST_F(SplineActionsTest, TheCurvePassesThroughItsInnerPointsWithWeightsSummingToOne) {
    const Vec2 p0(0, 0), p1(10, 0), p2(20, 10), p3(30, 10);
    for (float tension : {0.0f, 0.5f, 1.0f}) {
        // At time 0 the weights of all points but p1 are zero, and at time 1 all but p2, so the
        // ends match exactly whatever the tension.
        EXPECT_EQ(ccCardinalSplineAt(p0, p1, p2, p3, tension, 0), p1);
        EXPECT_EQ(ccCardinalSplineAt(p0, p1, p2, p3, tension, 1), p2);
        // Equal points stay put whatever the time: the weights sum to one.
        const Vec2 same(4, 4);
        const Vec2 mid = ccCardinalSplineAt(same, same, same, same, tension, 0.37f);
        EXPECT_NEAR(mid.x, 4, 1e-5);
    }
    // Tension 1 is a straight line between p1 and p2.
    const Vec2 half = ccCardinalSplineAt(p0, p1, p2, p3, 1.0f, 0.5f);
    EXPECT_EQ(half, Vec2(15, 5));
}

TEST_F(SplineActionsTest, SplinesStartOnTheFirstPointAndEndOnTheLast) {
    Node* node = makeNode();
    node->setPosition(100, 100);
    auto* to = CatmullRomTo::create(1, points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    to->startWithTarget(node);
    to->update(0);
    // The absolute variant jumps to its first point and ignores the node's start at (100, 100).
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    // Four points make three segments, and 0.5 x 3 = 1.5. The four weights there are -1/32, 17/32,
    // 17/32 and -1/32, so x is 20 x 17/32 = 10.625 and y is 10 x 17/32 - 10/32 = 5.
    to->update(0.5f);  // segment 1 at its middle
    EXPECT_NEAR(node->getPosition().x, 10.625f, 1e-4);
    EXPECT_NEAR(node->getPosition().y, 5.0f, 1e-4);
    to->update(1);
    EXPECT_EQ(node->getPosition(), Vec2(0, 10));

    Node* other = makeNode();
    other->setPosition(100, 100);
    auto* by = CardinalSplineBy::create(1, points({{0, 0}, {10, 0}}), 0.2f);
    by->startWithTarget(other);
    by->update(0);
    // The relative variant adds the curve to where the node stood at the start: (100, 100) + (0,
    // 0) here, and + (10, 0) at the end.
    EXPECT_EQ(other->getPosition(), Vec2(100, 100));
    by->update(1);
    EXPECT_EQ(other->getPosition(), Vec2(110, 100));
}

TEST_F(SplineActionsTest, ADisplacementShowsOnlyInTheUpdateThatSeesIt) {
    Node* node = makeNode();
    auto* to = CardinalSplineTo::create(1, points({{0, 0}, {100, 0}}), 1.0f);
    to->startWithTarget(node);
    to->update(0.2f);
    // Moves the node from outside between two updates, from 10.4 to 15.4.
    node->setPosition(node->getPosition() + Vec2(5, 0));
    const auto onCurve = [](float t) {
        // With two points the end points stand in for the missing neighbours, so each is passed
        // twice.
        return ccCardinalSplineAt(Vec2(0, 0), Vec2(0, 0), Vec2(100, 0), Vec2(100, 0), 1.0f, t).x;
    };
    to->update(0.4f);
    // The curve gives 35.2 at 0.4, and the outside shift of 5 makes it 40.2. The next update finds
    // no new shift and lands on the bare curve at 64.8.
    EXPECT_FLOAT_EQ(node->getPosition().x, onCurve(0.4f) + 5);
    to->update(0.6f);
    EXPECT_FLOAT_EQ(node->getPosition().x, onCurve(0.6f));
}

TEST_F(SplineActionsTest, ByReversesTheRelativePath) {
    // Each point is taken relative to the last one, in backward order: (10, 0) - (10, 10) gives
    // (0, -10), and (0, 0) - (10, 10) gives (-10, -10).
    PointArray* back = reverseRelativePoints(points({{0, 0}, {10, 0}, {10, 10}}));
    ASSERT_EQ(back->count(), 3);
    EXPECT_EQ(back->getControlPointAtIndex(0), Vec2(0, 0));  // -0 compares equal
    EXPECT_EQ(back->getControlPointAtIndex(1), Vec2(0, -10));
    EXPECT_EQ(back->getControlPointAtIndex(2), Vec2(-10, -10));

    // Playing a path and then its reverse comes home.
    Node* node = makeNode();
    node->setPosition(3, 4);
    auto* by = CatmullRomBy::create(1, points({{0, 0}, {10, 0}, {10, 10}}));
    by->startWithTarget(node);
    by->update(1);
    // The node stands at (13, 14) by now, and the reversed path ends at (-10, -10) from there.
    auto* reverse = by->reverse();
    reverse->startWithTarget(node);
    reverse->update(1);
    EXPECT_EQ(node->getPosition(), Vec2(3, 4));
}

TEST_F(SplineActionsTest, EmptyPointsAreRefusedAtCreationAndOnePointHoldsStill) {
    EXPECT_EQ(CardinalSplineTo::create(1, PointArray::create(0), 0), nullptr);
    EXPECT_EQ(CatmullRomBy::create(1, nullptr), nullptr);
    EXPECT_TRUE(logged("CardinalSplineTo::initWithDuration error: the point array is null or empty"));

    Node* node = makeNode();
    auto* single = CatmullRomTo::create(1, points({{7, 8}}));
    ASSERT_NE(single, nullptr);
    single->startWithTarget(node);
    // One point leaves no segment to split the time over (count - 1 is 0), so every time must give
    // that point and no division by zero may reach the position.
    for (float t : {0.0f, 0.5f, 1.0f}) {
        single->update(t);
        EXPECT_EQ(node->getPosition(), Vec2(7, 8)) << t;
    }
}

}  // namespace
}  // namespace stage2d::test
