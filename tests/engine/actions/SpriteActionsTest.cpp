/*
 * Checks the actions that change what a sprite shows: playing an animation frame by frame, and
 * flipping. The fixture builds one texture and a sprite on it, and a helper makes animations whose
 * frames lie at different x offsets, so reading the shown rectangle's x tells which frame is up.
 * Most tests call startWithTarget and update directly with a time from 0 to 1; one goes through
 * the action manager to cover a large step. Frame announcements travel through the director's
 * event dispatcher, so tests that listen enable it first and remove their listeners at the end.
 */
#include "actions/appearance/Animate.h"
#include "actions/instant/SpriteInstants.h"

#include "ActionTestSupport.h"
#include "core/base/EventCustom.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/EventDispatcher.h"
#include "scene/sprite/Animation.h"
#include "scene/sprite/AnimationFrame.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteFrame.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d::test {
namespace {

// Sprites need a texture, and so a GL context; frames are strips of one
// texture told apart by their x.
class SpriteActionsTest : public ActionTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ensureGLContext(&error)) << error;
        ActionTest::SetUp();
        // Four bytes for each pixel of a 64 x 8 image, which leaves room for eight strips 8 wide.
        std::vector<unsigned char> white(64 * 8 * 4, 255);
        auto* image = new Image();
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 64, 8, 8, true);
        texture = new Texture2D();
        texture->initWithImage(image);
        // The texture has been filled from the image, so the reference from new is given back
        // here.
        image->release();
        // The sprite starts on the strip at x = 0, which the animations built below leave unused.
        // A shown x of 0 therefore means the original frame.
        sprite = Sprite::createWithTexture(texture, Rect(0, 0, 8, 8));
        // The created sprite belongs to the autorelease pool, which one test clears halfway, so
        // the fixture holds its own reference until TearDown.
        sprite->retain();
    }
    void TearDown() override {
        sprite->release();
        texture->release();
        Director::getInstance()->getTextureCache()->removeAllTextures();
        ActionTest::TearDown();
    }
    SpriteFrame* frameAt(int x) { return SpriteFrame::createWithTexture(texture, Rect(float(x), 0, 8, 8)); }
    // Frames at x = 8, 16, ... with the given delay units (one loop of total units x 0.25 s).
    Animation* animation(const std::vector<float>& units, unsigned int loops = 1,
                         const std::vector<ValueMap>& infos = {}) {
        Vector<AnimationFrame*> frames;
        // Frame i lies at x = 8 x (i + 1). Infos may be shorter than units: frames beyond its end
        // get an empty map and announce nothing.
        for (size_t i = 0; i < units.size(); ++i)
            frames.pushBack(
                AnimationFrame::create(frameAt(8 * int(i + 1)), units[i], i < infos.size() ? infos[i] : ValueMap()));
        return Animation::create(frames, 0.25f, loops);
    }
    float shownX() const { return sprite->getSpriteFrame()->getRect().origin.x; }

    // Owned through the reference from new, and shared by the frames and the sprite.
    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
};

TEST_F(SpriteActionsTest, FramesShowFromTheirSplitTimesAndTheLastOnlyAtTheEnd) {
    Animate* animate = Animate::create(animation({1, 1, 2, 0}));
    ASSERT_NE(animate, nullptr);
    // Four units in all, so the frames begin at 0/4, 1/4, 2/4 and 4/4 of the loop. The last has no
    // length of its own and starts exactly at 1.
    EXPECT_EQ(animate->getSplitTimes(), (std::vector<float>{0.0f, 0.25f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(animate->getDuration(), 1.0f);
    animate->startWithTarget(sprite);
    struct Step {
        float t;
        int index;
        float x;
    };
    // Time, expected frame index and expected x. 0.3 lies between 0.25 and 0.5, hence index 1,
    // while 0.99 is still short of the last split.
    const Step steps[] = {{0.0f, 0, 8}, {0.3f, 1, 16}, {0.99f, 2, 24}, {1.0f, 3, 32}};
    for (const Step& s : steps) {
        animate->update(s.t);
        EXPECT_EQ(animate->getCurrentFrameIndex(), s.index) << s.t;
        EXPECT_EQ(shownX(), s.x) << s.t;
    }
}

TEST_F(SpriteActionsTest, ASecondLoopStartsAgainFromTheFirstFrame) {
    Animate* animate = Animate::create(animation({1, 1}, 2));
    // Two units x 0.25 s x two loops.
    EXPECT_FLOAT_EQ(animate->getDuration(), 1.0f);
    animate->startWithTarget(sprite);
    animate->update(0.3f);  // loop 0, local 0.6: second frame
    EXPECT_EQ(animate->getCurrentFrameIndex(), 1);
    // Local time falls from 0.6 back to 0.1, so the search for the next frame has to begin again
    // at the first one. Carrying on from the second would leave x at 16.
    animate->update(0.55f);  // loop 1, local 0.1: the first frame again
    EXPECT_EQ(animate->getCurrentFrameIndex(), 0);
    EXPECT_EQ(shownX(), 8);
}

TEST_F(SpriteActionsTest, FramesWithUserInformationAnnounceThemselves) {
    std::vector<std::string> seen;
    Director::getInstance()->getEventDispatcher()->setEnabled(true);  // as the director's view does
    Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        Animate::kFrameDisplayedEvent, [&](EventCustom* event) {
            // User data is untyped, so this cast must match the struct that Animate sends. The
            // name is copied into a string while the event is being handled.
            auto* info = static_cast<Animate::DisplayedFrameInfo*>(event->getUserData());
            seen.push_back((info->target == sprite ? "sprite " : "other ") + info->userInfo->at("name").asString());
        });
    ValueMap named;
    named["name"] = Value("second");
    // Run by the manager at a low frame rate: both frames fall in one step.
    sprite->onEnter();
    // Only the second frame has user information, so one announcement is expected from two frames.
    sprite->runAction(Animate::create(animation({1, 1}, 1, {ValueMap(), named})));
    manager->update(0.0f);
    // The run lasts 2 x 0.25 = 0.5 s, so a step of one second passes its end.
    manager->update(1.0f);
    EXPECT_EQ(shownX(), 16);
    EXPECT_EQ(seen, std::vector<std::string>{"sprite second"});
    // The listener refers to the local list, so it has to go before that list does.
    Director::getInstance()->getEventDispatcher()->removeCustomEventListeners(Animate::kFrameDisplayedEvent);
    sprite->onExit();
}

// A frame listener may give the action another animation (scripts can): the
// frames of the one being played are not read after it was let go.
TEST_F(SpriteActionsTest, AListenerThatSwapsTheAnimationEndsTheStepSafely) {
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
    ValueMap named;
    named["name"] = Value("first");
    Animate* animate = Animate::create(animation({1, 1, 1}, 1, {named}));
    // Clearing the pool below would otherwise destroy the action, and likewise the replacement.
    animate->retain();
    Animation* replacement = animation({1});
    replacement->retain();
    int announced = 0;
    Director::getInstance()->getEventDispatcher()->addCustomEventListener(Animate::kFrameDisplayedEvent,
                                                                          [&](EventCustom*) {
                                                                              ++announced;
                                                                              // Runs inside the action's own update and drops its
                                                                              // reference to the animation whose frames that
                                                                              // update is walking through.
                                                                              animate->setAnimation(replacement);
                                                                          });
    // The action alone holds the animation being played.
    PoolManager::getInstance()->getCurrentPool()->clear();
    animate->startWithTarget(sprite);
    animate->update(0.99f);  // all but the last frame are due in this step
    EXPECT_EQ(announced, 1);
    // Going on with the old frames would have left x at 16 or 24.
    EXPECT_EQ(shownX(), 8);  // the swapped-out animation showed nothing after its announcing frame
    EXPECT_EQ(animate->getAnimation(), replacement);
    Director::getInstance()->getEventDispatcher()->removeCustomEventListeners(Animate::kFrameDisplayedEvent);
    animate->release();
    replacement->release();
}

TEST_F(SpriteActionsTest, RestoringPutsBackTheFrameFromBeforeWithTheBlendKept) {
    Animation* restoring = animation({1, 1});
    restoring->setRestoreOriginalFrame(true);
    const BlendFunc blend{GL_ONE, GL_ZERO};
    // Set before the action starts, so it belongs to the state that must survive both the frame
    // changes and the restore.
    sprite->setBlendFunc(blend);
    Animate* animate = Animate::create(restoring);
    animate->startWithTarget(sprite);
    animate->update(1.0f);
    // Reaching the end does not restore by itself: the last frame stays up until stop() puts back
    // the one from x = 0.
    EXPECT_EQ(shownX(), 16);
    animate->stop();
    EXPECT_EQ(shownX(), 0);
    EXPECT_EQ(sprite->getBlendFunc().src, blend.src);
    EXPECT_EQ(sprite->getBlendFunc().dst, blend.dst);
}

TEST_F(SpriteActionsTest, TheReversePlaysTheFramesBackwardsWithTheSameTimingAndLoops) {
    Animation* forward = animation({1, 3}, 2);
    forward->setRestoreOriginalFrame(true);
    Animate* reversed = Animate::create(forward)->reverse();
    ASSERT_NE(reversed, nullptr);
    Animation* backward = reversed->getAnimation();
    ASSERT_EQ(backward->getFrames().size(), 2u);
    // The forward frames are x 8 for 1 unit and x 16 for 3, so the reverse opens with x 16 and its
    // 3 units. Delays travel with their frames.
    EXPECT_EQ(backward->getFrames().at(0)->getSpriteFrame()->getRect().origin.x, 16);
    EXPECT_EQ(backward->getFrames().at(0)->getDelayUnits(), 3);
    EXPECT_EQ(backward->getLoops(), 2u);
    EXPECT_TRUE(backward->getRestoreOriginalFrame());
    // (3 + 1) units x 0.25 s x 2 loops, the same as forward.
    EXPECT_FLOAT_EQ(reversed->getDuration(), 2.0f);
}

TEST_F(SpriteActionsTest, NodesThatAreNotSpritesAreNeverTreatedAsOne) {
    Node* node = makeNode();
    Animate* animate = Animate::create(animation({1, 1}));
    animate->startWithTarget(node);
    animate->update(1.0f);
    // On a sprite the index would be 1 by now; without one the update does not advance it.
    EXPECT_EQ(animate->getCurrentFrameIndex(), 0);
    EXPECT_TRUE(logged("Animate::startWithTarget: the target is not a Sprite"));
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_TRUE(logged("Animate::initWithAnimation: argument Animation must be non-nullptr"));
    FlipX* flip = FlipX::create(true);
    flip->startWithTarget(node);
    flip->update(1.0f);  // nothing to flip, nothing read as a sprite
    EXPECT_TRUE(logged("FlipX: the target is not a Sprite, nothing is flipped"));

    // Started on a sprite, then given a node of another kind (a script's
    // setTarget): its steps and its stop leave that node alone.
    Animate* retargeted = Animate::create(animation({1, 1}));
    // Turned on before the start so that stop() has a restore to consider, which must then be
    // skipped for the plain node.
    retargeted->getAnimation()->setRestoreOriginalFrame(true);
    retargeted->startWithTarget(sprite);
    retargeted->setTarget(node);
    // The second frame is due from 0.5, so an update that ignored the change of target would move
    // the index to 1.
    retargeted->update(0.75f);
    retargeted->stop();
    EXPECT_EQ(retargeted->getCurrentFrameIndex(), 0);
}

TEST_F(SpriteActionsTest, FlipsSetTheSpritesFlagsAndReverseToTheOtherValue) {
    struct Case {
        // Held through the common base type so that originals, reverses and clones fit in one
        // table. The pool keeps them alive for the length of the test.
        FiniteTimeAction* action;
        bool x;
        bool y;
    };
    const Case cases[] = {{FlipX::create(true), true, false},
                          {FlipX::create(true)->reverse(), false, false},
                          {FlipY::create(true), false, true},
                          {FlipY::create(false)->reverse(), false, true},
                          {FlipY::create(true)->clone(), false, true}};
    for (const Case& c : cases) {
        // Both flags start from false in each case, so no result carries over, and the axis a flip
        // does not concern must still be false afterwards.
        sprite->setFlippedX(false);
        sprite->setFlippedY(false);
        c.action->startWithTarget(sprite);
        c.action->update(1.0f);
        EXPECT_EQ(sprite->isFlippedX(), c.x);
        EXPECT_EQ(sprite->isFlippedY(), c.y);
    }
}

}  // namespace
}  // namespace stage2d::test
