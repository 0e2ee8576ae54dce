/*
 * Checks the node-transform actions at chosen progress values instead of over running time. Most
 * tests hand an action and a node to play, which starts the action and feeds it progress directly,
 * so the duration given to create has no effect on the result; the stacking test goes through the
 * action manager instead. An action takes its starting values from the node when it starts, so the
 * node must be set up before play, and a reversed action played afterwards sets out from wherever
 * the first one left the node.
 */
#include "ActionTestSupport.h"
#include "actions/interval/Sequence.h"
#include "actions/transform/PositionActions.h"
#include "actions/transform/TransformActions.h"

#include <gtest/gtest.h>

namespace stage2d::test {
namespace {

using TransformActionsTest = ActionTest;

// Starts the action on the node and updates it with each progress in turn.
void play(ActionInterval* action, Node* node, std::initializer_list<float> progress) {
    action->startWithTarget(node);
    for (float t : progress) action->update(t);
}

TEST_F(TransformActionsTest, RotateToTurnsTheShortWayFromAReducedStart) {
    struct Case {
        float from;
        float to;
        float end;
    };
    // The start is reduced by whole turns, then the turn is kept within 180 degrees. From 350 to
    // 10 the difference is -340, so the node turns +20 and ends at 370. 750 reduces to 30 and ends
    // at 60, while -350 keeps its sign and turns -10 to -360. A difference of exactly 180 stays
    // positive.
    const Case cases[] = {{350, 10, 370}, {10, 350, -10}, {720 + 30, 60, 60}, {-350, 0, -360}, {0, 180, 180}};
    for (const Case& c : cases) {
        Node* node = makeNode();
        node->setRotation(c.from);
        play(RotateTo::create(1, c.to), node, {0.5f, 1.0f});
        EXPECT_FLOAT_EQ(node->getRotationSkewX(), c.end) << c.from << " -> " << c.to;
        EXPECT_FLOAT_EQ(node->getRotationSkewY(), c.end) << c.from << " -> " << c.to;
    }
    // Each axis takes its own short turn to the one angle.
    Node* skewed = makeNode();
    // X turns +20 from 350 and Y turns -20 from 30, so the two axes end a whole turn apart.
    skewed->setRotationSkewX(350);
    skewed->setRotationSkewY(30);
    play(RotateTo::create(1, 10), skewed, {1.0f});
    EXPECT_FLOAT_EQ(skewed->getRotationSkewX(), 370);
    EXPECT_FLOAT_EQ(skewed->getRotationSkewY(), 10);
}

TEST_F(TransformActionsTest, RotateByAndItsReverseReturnWithoutReducing) {
    Node* node = makeNode();
    node->setRotation(400);
    auto* by = RotateBy::create(1, 90);
    play(by, node, {1.0f});
    EXPECT_FLOAT_EQ(node->getRotationSkewX(), 490);
    play(by->reverse(), node, {1.0f});
    EXPECT_FLOAT_EQ(node->getRotationSkewX(), 400);
    auto* in3D = RotateBy::create(1, Vec3(10, 20, 30));
    play(in3D, node, {1.0f});
    EXPECT_EQ(node->getRotation3D().z, 400 + 30);
}

TEST_F(TransformActionsTest, PositionActionsStackWithEachOtherAndWithDirectMoves) {
    Node* node = makeNode();
    node->setPosition(5, 5);
    node->runAction(MoveBy::create(1, Vec2(100, 0)));
    node->runAction(MoveBy::create(1, Vec2(0, 50)));
    // The zero step only starts the clocks. After half a second the node is at (55, 30), the
    // direct move makes x 65, and the last half adds (50, 25). This adds up only because each
    // action applies its change since its own last update.
    manager->update(0);
    manager->update(0.5f);
    node->setPosition(node->getPosition() + Vec2(10, 0));  // a script's own move
    manager->update(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(115, 55));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(TransformActionsTest, ToFormsFixTheirDeltaAtTheStart) {
    Node* node = makeNode();
    node->setPosition3D(Vec3(1, 2, 3));
    auto* move = MoveTo::create(1, Vec2(11, 12));
    play(move, node, {0.5f});
    // The delta was fixed as (10, 10, -3), so this move takes the node from (6, 7) to (106, 7) and
    // the second half adds just (5, 5).
    node->setPosition(node->getPosition() + Vec2(100, 0));
    move->update(1.0f);
    EXPECT_EQ(node->getPosition3D(), Vec3(111, 12, 0));  // shifted by the move; z goes to 0
    EXPECT_EQ(move->reverse(), nullptr);

    Node* jumper = makeNode();
    jumper->setPosition(10, 10);
    play(JumpTo::create(1, Vec2(50, 10), 20, 1), jumper, {0.5f, 1.0f});
    EXPECT_EQ(jumper->getPosition(), Vec2(50, 10));

    Node* curved = makeNode();
    curved->setPosition(10, 10);
    // The first pair is the end point and the others are control points, here absolute; from (10,
    // 10) the curve covers (30, 60).
    BezierConfig to{{40, 70}, {0, 100}, {100, 100}};
    play(BezierTo::create(1, to), curved, {0.3f, 1.0f});
    EXPECT_EQ(curved->getPosition(), Vec2(40, 70));
}

TEST_F(TransformActionsTest, JumpsArcBetweenPointsOnTheLine) {
    Node* node = makeNode();
    auto* jump = JumpBy::create(1, Vec2(100, 0), 50, 2);
    struct Sample {
        float t;
        Vec2 position;
    };
    // Two jumps give each half of the progress its own arc: the top of 50 comes at 0.25 and 0.75,
    // and the node is back on the line at 0.5.
    const Sample samples[] = {{0, {0, 0}}, {0.25f, {25, 50}}, {0.5f, {50, 0}}, {0.75f, {75, 50}}, {1, {100, 0}}};
    jump->startWithTarget(node);
    for (const Sample& s : samples) {
        jump->update(s.t);
        EXPECT_EQ(node->getPosition(), s.position) << s.t;
    }
    EXPECT_EQ(JumpBy::create(1, Vec2(1, 1), 10, -1), nullptr);
    EXPECT_TRUE(logged("JumpBy::initWithDuration error: Number of jumps must be >= 0"));
    EXPECT_EQ(JumpTo::create(1, Vec2(1, 1), 10, -1), nullptr);
    EXPECT_TRUE(logged("JumpTo::initWithDuration error:Number of jumps must be >= 0"));

    Node* flat = makeNode();
    // Zero jumps are accepted and give a straight line, so the height of 99 does not show.
    play(JumpBy::create(1, Vec2(10, 20), 99, 0), flat, {0.5f});
    EXPECT_EQ(flat->getPosition(), Vec2(5, 10));
}

TEST_F(TransformActionsTest, BezierByEndsAtItsEndAndItsReverseComesBack) {
    Node* node = makeNode();
    node->setPosition(7, 9);
    BezierConfig config{{30, -20}, {0, 40}, {60, 40}};
    auto* curve = BezierBy::create(2, config);
    play(curve, node, {0.25f, 0.5f, 1.0f});
    EXPECT_EQ(node->getPosition(), Vec2(37, -11));
    play(curve->reverse(), node, {0.5f, 1.0f});
    EXPECT_NEAR(node->getPosition().x, 7, 1e-4);
    EXPECT_NEAR(node->getPosition().y, 9, 1e-4);
}

TEST_F(TransformActionsTest, SkewReducesItsStartPerAxis) {
    Node* node = makeNode();
    node->setSkewX(200);
    node->setSkewY(200);
    auto* skew = SkewTo::create(1, 20, 200);
    // X reduces by 180, so 200 becomes 20, while Y reduces by 360 and stays 200. Progress 0 shows
    // these reduced starts.
    play(skew, node, {0.0f});
    EXPECT_FLOAT_EQ(node->getSkewX(), 20);
    EXPECT_FLOAT_EQ(node->getSkewY(), 200);
    EXPECT_EQ(skew->reverse(), nullptr);

    Node* other = makeNode();
    auto* by = SkewBy::create(1, 30, -10);
    play(by, other, {1.0f});
    play(by->reverse(), other, {1.0f});
    EXPECT_FLOAT_EQ(other->getSkewX(), 0);
    EXPECT_FLOAT_EQ(other->getSkewY(), 0);
}

TEST_F(TransformActionsTest, ScaleAndResize) {
    Node* node = makeNode();
    node->setScale(1.5f);
    auto* scale = ScaleBy::create(1, 2);
    play(scale, node, {1.0f});
    EXPECT_FLOAT_EQ(node->getScaleX(), 3.0f);
    play(scale->reverse(), node, {1.0f});
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.5f);
    play(ScaleTo::create(1, 4, 5), node, {1.0f});
    EXPECT_EQ(Vec3(node->getScaleX(), node->getScaleY(), node->getScaleZ()), Vec3(4, 5, 1));

    node->setContentSize(Size(10, 10));
    auto* resize = ResizeBy::create(1, Size(20, 0));
    play(resize, node, {0.5f});
    // The start of (10, 10) is kept from startWithTarget, so full progress gives 10 + 20 whatever
    // the size is now.
    node->setContentSize(Size(500, 500));  // not stacked: overwritten by the next update
    resize->update(1.0f);
    EXPECT_EQ(node->getContentSize(), Size(30, 10));
    play(ResizeTo::create(1, Size(1, 2)), node, {1.0f});
    EXPECT_EQ(node->getContentSize(), Size(1, 2));
}

TEST_F(TransformActionsTest, ASequenceHoldingAToActionHasNoReverse) {
    auto* seq = Sequence::create(MoveBy::create(1, Vec2(1, 0)), MoveTo::create(1, Vec2(0, 0)), nullptr);
    // Reversing a sequence needs the reverse of both members, and MoveTo has none.
    EXPECT_EQ(seq->reverse(), nullptr);
    EXPECT_TRUE(logged("Sequence::initWithTwoActions error: action is nullptr!!"));
}

}  // namespace
}  // namespace stage2d::test
