/*
 * Checks what actions share at their base, namely tags, targets and what happens when a target
 * goes, and then the two wrappers Speed and Follow. Actions are either started by hand with
 * startWithTarget or run on a node and stepped through the manager's update. The first step after
 * a start drops its delta, so time counts only from the second frame. Actions come autoreleased,
 * so one that must outlast a clearing of the pool has to be retained or be running on a node.
 */
#include "ActionTestSupport.h"
#include "actions/base/Follow.h"
#include "actions/base/Speed.h"
#include "foundation/base/ScopedRetain.h"

#include <gtest/gtest.h>

namespace stage2d::test {
namespace {

using ActionBaseTest = ActionTest;

TEST_F(ActionBaseTest, DescriptionCarriesTheTagWithoutAClosingBracket) {
    auto* action = RecordingAction::create(nullptr, "a", 1);
    EXPECT_EQ(action->getDescription(), "<Action | Tag = -1");
    action->setTag(42);
    EXPECT_EQ(action->getDescription(), "<Action | Tag = 42");
}

// The original target outlives stop(), so code that looks at a finished action can still tell
// where it ran.
TEST_F(ActionBaseTest, StopClearsTheTargetButKeepsTheOriginal) {
    Node* node = makeNode();
    auto* action = RecordingAction::create(nullptr, "a", 1);
    action->startWithTarget(node);
    EXPECT_EQ(action->getTarget(), node);
    action->stop();
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->getOriginalTarget(), node);
}

// Actions do not hold their targets: a node that goes while actions still
// point at it leaves both fields of each of them empty, whatever pointed
// where, and an action that went first is not reached.
TEST_F(ActionBaseTest, ANodeThatGoesIsForgottenByEveryActionPointingAtIt) {
    Node* gone = Node::create();
    // This reference carries the node past the clearing of the pool, so that the release further
    // down is the one that destroys it.
    gone->retain();
    Node* stays = makeNode();
    auto* started = RecordingAction::create(nullptr, "started", 1);
    auto* stopped = RecordingAction::create(nullptr, "stopped", 1);
    auto* split = RecordingAction::create(nullptr, "split", 1);
    ScopedRetain keepStarted(started), keepStopped(stopped), keepSplit(split);
    started->startWithTarget(gone);
    stopped->startWithTarget(gone);
    stopped->stop();
    // The two fields now point at different nodes, so the loss of one node must empty only the
    // original target and leave the action running on the other.
    split->startWithTarget(stays);
    split->setOriginalTarget(gone);
    // Only the pool holds this one: it goes before the node.
    RecordingAction::create(nullptr, "dropped", 1)->startWithTarget(gone);
    // Drops the last reference to the unnamed action while its target still exists. The node must
    // not reach for that action when it goes later.
    PoolManager::getInstance()->getCurrentPool()->clear();

    gone->release();

    EXPECT_EQ(started->getTarget(), nullptr);
    EXPECT_EQ(started->getOriginalTarget(), nullptr);
    EXPECT_FALSE(started->isRunning());
    EXPECT_TRUE(split->isRunning());
    EXPECT_EQ(stopped->getOriginalTarget(), nullptr);
    EXPECT_EQ(split->getTarget(), stays);
    EXPECT_EQ(split->getOriginalTarget(), nullptr);
    // Stepping an action whose target has gone must do nothing harmful, as a caller may still hold
    // it.
    started->step(0.5f);
    // The node a field still points at is still followed when it goes later.
    split->stop();
    split->startWithTarget(stays);
    EXPECT_EQ(split->getOriginalTarget(), stays);
}

// Frames of 0.5 s: the first drops its delta, so an action of d seconds run at
// speed s is done after d / s + 0.5 seconds of frames.
TEST_F(ActionBaseTest, SpeedScalesTheInnerActionsTime) {
    struct Case {
        float speed;
        int framesUntilDone;  // -1: never within 20 frames
    };
    // The inner action lasts 2 s. At speed 0.5 that is 2 / 0.5 + 0.5 = 4.5 s, or 9 frames; at 1 it
    // is 2.5 s, or 5; at 2 it is 1.5 s, or 3. At speed 0 the inner time stands still.
    const Case cases[] = {{0.5f, 9}, {1.0f, 5}, {2.0f, 3}, {0.0f, -1}};
    for (const Case& c : cases) {
        Node* node = makeNode();
        auto* inner = RecordingAction::create(nullptr, "inner", 2.0f);
        node->runAction(Speed::create(inner, c.speed));
        int frames = 0;
        // The limit of 20 frames ends the loop for speed 0, where the action count never falls to
        // zero.
        while (node->getNumberOfRunningActions() > 0 && frames < 20) {
            manager->update(0.5f);
            ++frames;
        }
        if (c.framesUntilDone < 0) {
            EXPECT_EQ(node->getNumberOfRunningActions(), 1) << c.speed;
            EXPECT_EQ(inner->lastUpdate, 0.0f);
        } else {
            EXPECT_EQ(frames, c.framesUntilDone) << c.speed;
            EXPECT_EQ(inner->lastUpdate, 1.0f);
        }
    }
}

TEST_F(ActionBaseTest, SpeedRefusesMissingPartsWithItsTexts) {
    EXPECT_EQ(Speed::create(nullptr, 1.0f), nullptr);
    EXPECT_TRUE(logged("Speed::initWithAction error: action is nullptr!"));

    auto* speed = Speed::create(RecordingAction::create(nullptr, "a", 1), 2.0f);
    ASSERT_NE(speed, nullptr);
    speed->startWithTarget(nullptr);
    EXPECT_EQ(speed->getTarget(), nullptr);
    // rfind from position 0 tests for a prefix only, so whatever follows "target(" in the line is
    // left open.
    EXPECT_EQ(loggedLines().back().rfind("Speed::startWithTarget error: target(", 0), 0u) << loggedLines().back();

    // Takes the inner action out of a valid Speed, which leaves clone() and reverse() nothing to
    // wrap, so both return null.
    speed->setInnerAction(nullptr);
    EXPECT_EQ(speed->clone(), nullptr);
    EXPECT_EQ(speed->reverse(), nullptr);
}

TEST_F(ActionBaseTest, SpeedCloneAndReverseWrapTheInnerActionsCloneAndReverse) {
    std::vector<std::string> log;
    auto* speed = Speed::create(RecordingAction::create(&log, "a", 1), 3.0f);
    Speed* clone = speed->clone();
    Speed* reverse = speed->reverse();
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(clone->getSpeed(), 3.0f);
    // The clone needs an inner action of its own, as one action object can't serve two wrappers
    // with separate progress.
    EXPECT_NE(clone->getInnerAction(), speed->getInnerAction());
    Node* node = makeNode();
    reverse->startWithTarget(node);
    // The only line logged comes from the reversed inner action, marked with an apostrophe, so the
    // start was passed through to it.
    EXPECT_EQ(log, std::vector<std::string>({"start a'"}));
}

TEST_F(ActionBaseTest, FollowWithoutBoundsHoldsTheFollowedNodeAtTheOffsetPlace) {
    // No view in tests: the window is 0 x 0, so the place is the offsets.
    Node* layer = makeNode();
    Node* hero = makeNode();
    hero->setPosition(30.0f, 40.0f);
    layer->runAction(Follow::createWithOffset(hero, 10.0f, 20.0f));
    manager->update(0.1f);
    // The layer moves against the hero: offset minus hero position gives (-20, -20) here, and (10
    // + 5, 20 - 7) = (15, 13) after the hero's move.
    EXPECT_EQ(layer->getPosition(), Vec2(10.0f - 30.0f, 20.0f - 40.0f));
    hero->setPosition(-5.0f, 7.0f);
    manager->update(0.1f);
    EXPECT_EQ(layer->getPosition(), Vec2(15.0f, 13.0f));
}

TEST_F(ActionBaseTest, FollowClampsToItsWorldRectangle) {
    struct Case {
        Vec2 hero;
        Vec2 expected;
    };
    // World 100 x 100 at the origin, window 0 x 0: x in [-100, 0], y in [-100, 0].
    const Case cases[] = {
        {{30, 40}, {-30, -40}},
        {{500, -20}, {-100, 0}},
        {{-50, 250}, {0, -100}},
    };
    // Without limits the layer would take the hero's negated position. A hero at (500, -20) asks
    // for (-500, 20), which is clamped to (-100, 0).
    for (const Case& c : cases) {
        Node* layer = makeNode();
        Node* hero = makeNode();
        hero->setPosition(c.hero);
        auto* follow = Follow::create(hero, Rect(0, 0, 100, 100));
        EXPECT_TRUE(follow->isBoundarySet());
        layer->runAction(follow);
        manager->update(0.1f);
        EXPECT_EQ(layer->getPosition(), c.expected) << c.hero.x << "," << c.hero.y;
    }
}

TEST_F(ActionBaseTest, FollowOfAWorldThatFitsTheScreenNeverMoves) {
    Node* layer = makeNode();
    Node* hero = makeNode();
    layer->setPosition(3.0f, 4.0f);
    hero->setPosition(70.0f, 80.0f);
    // The world's size of 0 x 0 is no larger than the window's, so neither axis has room to scroll
    // and the layer keeps its place.
    layer->runAction(Follow::create(hero, Rect(5, 5, 0, 0)));
    manager->update(0.1f);
    EXPECT_EQ(layer->getPosition(), Vec2(3.0f, 4.0f));
}

TEST_F(ActionBaseTest, FollowEndsOnceTheFollowedNodeStopsRunning) {
    Node* layer = makeNode();
    Node* hero = makeNode();
    layer->runAction(Follow::create(hero));
    manager->update(0.1f);
    EXPECT_EQ(layer->getNumberOfRunningActions(), 1);
    // Makes the hero stop running without destroying it. Follow notices at the next update, and
    // the later onEnter() balances this call.
    hero->onExit();
    manager->update(0.1f);
    EXPECT_EQ(layer->getNumberOfRunningActions(), 0);
    hero->onEnter();

    EXPECT_EQ(Follow::create(nullptr), nullptr);
    EXPECT_TRUE(logged("Follow::initWithTarget error: followedNode is nullptr!"));
}

}  // namespace
}  // namespace stage2d::test
