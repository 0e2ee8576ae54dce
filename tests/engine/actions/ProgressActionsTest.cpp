/*
 * Drives progress actions against a real timer and reads the percentage back. step passes time to
 * the director's scheduler, the action manager advances the action, and the action sets the
 * timer's percentage. Tests that need an exact progress call startWithTarget and update directly
 * instead. A stepped run begins with step(0), which applies the start value before time passes.
 */
#include "actions/progress/ProgressFromTo.h"
#include "actions/progress/ProgressTo.h"

#include "ActionTestSupport.h"
#include "core/base/Scheduler.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/progress/ProgressTimer.h"
#include "scene/sprite/Sprite.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace stage2d::test {
namespace {

// Timers show a sprite, and sprites need a texture and so a GL context. The
// actions run from the director's scheduler, which steps the action manager.
class ProgressActionsTest : public ActionTest {
protected:
    // The order counts: the texture needs the GL context and the sprite needs the texture. A
    // failed assertion leaves SetUp at once, with both pointers still null.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ensureGLContext(&error)) << error;
        ActionTest::SetUp();
        std::vector<unsigned char> white(8 * 8 * 4, 255);
        auto* image = new Image();
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 8, 8, 8, true);
        texture = new Texture2D();
        texture->initWithImage(image);
        image->release();
        timer = ProgressTimer::create(Sprite::createWithTexture(texture));
        // create returns an autoreleased timer, so this reference keeps it through the test;
        // TearDown gives it back.
        timer->retain();
        timer->onEnter();
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp failed, so either pointer may be null here.
        if (timer) {
            timer->onExit();
            timer->release();
        }
        if (texture) texture->release();
        Director::getInstance()->getTextureCache()->removeAllTextures();
        ActionTest::TearDown();
    }
    static void step(float dt) { Director::getInstance()->getScheduler()->update(dt); }

    Texture2D* texture = nullptr;
    ProgressTimer* timer = nullptr;
};

TEST_F(ProgressActionsTest, ProgressToStartsFromWhereTheTimerStands) {
    timer->setPercentage(30);
    timer->runAction(ProgressTo::create(2, 80));
    struct Step {
        float dt, percentage;
    };
    // The times are increments, not totals: after 1 of 2 seconds 30 + 50 x 0.5 = 55, after 1.5
    // seconds 67.5, and at 2 seconds the end value 80.
    for (const Step& s : {Step{0, 30}, Step{1, 55}, Step{0.5f, 67.5f}, Step{0.5f, 80}}) {
        step(s.dt);
        EXPECT_FLOAT_EQ(timer->getPercentage(), s.percentage) << "after " << s.dt;
    }
    EXPECT_EQ(timer->getNumberOfRunningActions(), 0);

    // Beyond the timer's range the timer's own clamp holds.
    timer->runAction(ProgressTo::create(1, 150));
    step(0);
    step(1);
    EXPECT_EQ(timer->getPercentage(), 100.0f);
    EXPECT_EQ(timer->getVertexData().size(), 7u);  // a full fan
}

TEST_F(ProgressActionsTest, ProgressFromToIgnoresTheTimersValueAndReversesItsEnds) {
    timer->setPercentage(90);
    auto* fill = ProgressFromTo::create(2, 0, 100);
    timer->runAction(fill);
    step(0);
    EXPECT_EQ(timer->getPercentage(), 0.0f);
    step(0.5f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 25);
    step(1.5f);
    EXPECT_EQ(timer->getPercentage(), 100.0f);

    // The reverse is another action, from 100 to 0 over the same 2 seconds, so 0.5 seconds take it
    // to 100 - 25 = 75.
    ProgressFromTo* drain = fill->reverse();
    ASSERT_NE(drain, nullptr);
    EXPECT_EQ(drain->getDuration(), 2.0f);
    timer->runAction(drain);
    step(0);
    EXPECT_EQ(timer->getPercentage(), 100.0f);
    step(0.5f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 75);
    step(1.5f);
    EXPECT_EQ(timer->getPercentage(), 0.0f);
}

TEST_F(ProgressActionsTest, ClonesRepeatTheRunAndOnlyTheFixedRangeHasAReverse) {
    // ProgressTo takes its start from the timer when it begins, so it has no fixed start to run
    // back to.
    EXPECT_EQ(ProgressTo::create(1, 50)->reverse(), nullptr);

    ProgressTo* to = ProgressTo::create(3, 60)->clone();
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->getDuration(), 3.0f);
    timer->setPercentage(20);
    to->startWithTarget(timer);
    // update takes progress, not seconds: halfway from 20 to 60 is 40, whatever the duration.
    to->update(0.5f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 40);

    ProgressFromTo* fromTo = ProgressFromTo::create(4, 10, 30)->clone();
    ASSERT_NE(fromTo, nullptr);
    EXPECT_EQ(fromTo->getDuration(), 4.0f);
    fromTo->startWithTarget(timer);
    fromTo->update(0.5f);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 20);
}

TEST_F(ProgressActionsTest, TargetsThatAreNotTimersAreRefusedAtStart) {
    struct Case {
        ActionInterval* action;
        const char* message;
    };
    const Case cases[] = {
        {ProgressTo::create(1, 80), "ProgressTo::startWithTarget error: target is not a ProgressTimer"},
        {ProgressFromTo::create(1, 0, 80), "ProgressFromTo::startWithTarget error: target is not a ProgressTimer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Node* plain = makeNode();
        plain->setRotation(12);
        plain->runAction(c.action);
        // runAction starts the action at once, so the message is there before time passes.
        EXPECT_TRUE(logged(c.message));
        step(0);
        step(1);  // runs its time out without touching the node
        EXPECT_EQ(plain->getNumberOfRunningActions(), 0);
        EXPECT_EQ(plain->getRotation(), 12.0f);
    }
}

// A script may keep an action and step it by hand after its timer went: the
// step reaches nothing, where it used to write into the freed timer.
TEST_F(ProgressActionsTest, AStepAfterTheTimerWentReachesNothing) {
    const struct {
        const char* name;
        ActionInterval* action;
    } cases[] = {{"ProgressTo", ProgressTo::create(2, 80)}, {"ProgressFromTo", ProgressFromTo::create(2, 10, 80)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made with new so that the test has the one reference and the release below destroys the
        // timer.
        auto* gone = new ProgressTimer();
        ASSERT_TRUE(gone->initWithSprite(Sprite::createWithTexture(texture)));
        c.action->retain();
        c.action->startWithTarget(gone);
        // At a quarter ProgressFromTo stands at 10 + 70 x 0.25 = 27.5, so the check shows the
        // action reaching the timer while it lived.
        c.action->update(0.25f);
        EXPECT_GT(gone->getPercentage(), 0.0f);
        gone->release();
        // The timer's end has cleared the action's target, and the next update depends on finding
        // null there.
        EXPECT_EQ(c.action->getTarget(), nullptr);
        c.action->update(0.5f);
        c.action->release();
    }
}

}  // namespace
}  // namespace stage2d::test
