/*
 * Checks a ribbon that trails a moving head: how points are appended, faded, coloured and drawn. A
 * test moves the head with setPosition, then calls update, which takes the head in as a point;
 * update(0) does so without ageing the points already there. The state tests read the points and
 * strip colours directly. The drawing tests render off screen over black, then compare pixels and
 * the growth of the renderer's batch count.
 */
#include "scene/streak/MotionStreak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../sprite/SpriteTestSupport.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"

namespace stage2d {
namespace {

using test::Pixel;

const Color3B kRed(255, 0, 0);

class MotionStreakTest : public test::ScenePixelTest {
protected:
    void SetUp() override {
        ScenePixelTest::SetUp();
        // The capacities expected below depend on this interval: half a second at 60 updates a
        // second is 30 points, and one more makes 31.
        Director::getInstance()->setAnimationInterval(1.0f / 60);
    }
    // A minSeg of -1 leaves the shortest segment to the streak. The cast selects the overload that
    // takes a texture, as create also accepts a file name.
    static MotionStreak* streak(float fade = 1, float minSeg = -1, float stroke = 10) {
        return MotionStreak::create(fade, minSeg, stroke, kRed, static_cast<Texture2D*>(nullptr));
    }
};

TEST_F(MotionStreakTest, CapacityFollowsTheFadeTimeAndFadesThatAreNotPositiveAreRefused) {
    struct Case {
        const char* name;
        float fade;
        bool made;
        uint32_t capacity;
    };
    // Not-a-number needs its own case because it fails every ordering comparison, so a plain test
    // for fade <= 0 would let it through. Infinity is positive and must be refused as well, while
    // a huge finite time is accepted and capped.
    const Case cases[] = {
        {"half a second", 0.5f, true, 31},
        {"one second", 1.0f, true, 61},
        {"ages: capped", 1e9f, true, MotionStreak::kMaxPoints},
        {"zero", 0.0f, false, 0},
        {"negative", -1.0f, false, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), false, 0},
        {"infinite", std::numeric_limits<float>::infinity(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionStreak* s = streak(c.fade);
        ASSERT_EQ(s != nullptr, c.made);
        if (s) {
            EXPECT_EQ(s->getMaxPoints(), c.capacity);
        }
    }
    EXPECT_TRUE(loggedSomething("is not a positive number of seconds"));
    // With a stroke of 10, a minSeg of -1 comes to 2 units, hence 4 squared; an explicit 3 gives
    // 9.
    EXPECT_EQ(streak(1, -1, 10)->getMinSegmentSquared(), 4);
    EXPECT_EQ(streak(1, 3, 10)->getMinSegmentSquared(), 9);
}

TEST_F(MotionStreakTest, TheHeadIsAppendedOnlyFarEnoughFromTheLastTwoPoints) {
    MotionStreak* s = streak();
    s->update(0);
    EXPECT_EQ(s->getPointCount(), 0u);  // no position set yet
    struct Step {
        Vec2 head;
        uint32_t count;
    };
    // Squared distances decide: at least 4 from the last point and at least 8 from the one before.
    // The head at (0.5, 1.9) is 2.25 + 3.61 = 5.86 from (2, 0), which is enough, but 0.25 + 3.61 =
    // 3.86 from (0, 0), so it is left out.
    const Step steps[] = {
        {Vec2(0, 0), 1}, {Vec2(1.9f, 0), 1},     // under 2 from the last point
        {Vec2(2, 0), 2}, {Vec2(0.5f, 1.9f), 2},  // far enough from (2, 0), under sqrt 8 from (0, 0)
        {Vec2(2, 2), 3},                         // exactly 2 and sqrt 8
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.head.x << ", " << step.head.y);
        s->setPosition(step.head);
        s->update(0);
        EXPECT_EQ(s->getPointCount(), step.count);
    }
    // The reported position is the head's. The points are kept in the same coordinates, so a node
    // transform that moved too would shift the ribbon twice.
    EXPECT_EQ(s->getPosition(), Vec2(2, 2));
    EXPECT_EQ(s->getPosition3D(), Vec3(2, 2, 0));
    EXPECT_EQ(s->getNodeToParentTransform().m[12], 0);  // the node itself stays at the origin
    s->reset();
    EXPECT_EQ(s->getPointCount(), 0u);
}

TEST_F(MotionStreakTest, PointsFadeWithinTheFadeTimeAndOpacityComesOnlyFromThem) {
    MotionStreak* s = streak(1);
    s->setPosition(0, 0);
    s->update(0);
    s->setPosition(5, 0);
    s->update(0);
    ASSERT_EQ(s->getPointCount(), 2u);
    s->update(0.5f);  // the head has not moved: nothing new
    EXPECT_EQ(s->getPointCount(), 2u);
    // Half the fade time is gone, so alpha is 255 * 0.5 = 127.5, cut to 127. Each point has two
    // strip vertices of four bytes, so bytes 3 and 7 are the alphas of the first point's pair.
    EXPECT_EQ(s->getStripColors()[3], 127);
    EXPECT_EQ(s->getStripColors()[7], 127);
    s->update(0.5f);
    // Both faded; the resting head starts a new ribbon of one point, which
    // draws nothing.
    EXPECT_EQ(s->getPointCount(), 1u);
    EXPECT_EQ(s->getPoints()[0], Vec2(5, 0));
    EXPECT_EQ(s->getStripColors()[3], 255);
    EXPECT_EQ(s->getOpacity(), 0);
    s->setOpacity(128);
    EXPECT_EQ(s->getOpacity(), 0);
}

TEST_F(MotionStreakTest, TintRecoloursTheRibbonAtOnceWhileSetColorOnlyColoursNewPoints) {
    MotionStreak* s = streak();
    for (float x : {0.0f, 5.0f}) {
        s->setPosition(x, 0);
        s->update(0);
    }
    s->setColor(Color3B(0, 255, 0));
    EXPECT_EQ(s->getStripColors()[0], 255);
    EXPECT_EQ(s->getStripColors()[1], 0);
    s->tintWithColor(Color3B(0, 0, 255));
    // Two points make four vertices. Tinting replaces red, green and blue and leaves alpha at 255.
    for (uint32_t v = 0; v < 4; ++v) {
        const uint8_t* rgba = s->getStripColors() + v * 4;
        EXPECT_EQ(rgba[0], 0);
        EXPECT_EQ(rgba[1], 0);
        EXPECT_EQ(rgba[2], 255);
        EXPECT_EQ(rgba[3], 255);
    }
}

TEST_F(MotionStreakTest, AMovingStreakDrawsItsRibbonWithOrWithoutATexture) {
    struct Case {
        const char* name;
        std::function<MotionStreak*()> make;
    };
    const Case cases[] = {
        {"a white texture", [] { return MotionStreak::create(1, -1, 4, kRed, test::makeTexture(2, 2)); }},
        {"no texture", [] { return MotionStreak::create(1, -1, 4, kRed, static_cast<Texture2D*>(nullptr)); }},
        {"a file that does not load", [] { return MotionStreak::create(1, -1, 4, kRed, "no-such-streak.png"); }},
    };
    const Pixel red{255, 0, 0, 255}, black{0, 0, 0, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionStreak* s = c.make();
        ASSERT_NE(s, nullptr);
        // With a stroke of 4 the ribbon along y = 8 covers heights 6 to 10, so pixel (8, 8) is
        // inside it and (8, 13) is outside.
        for (float x = 1; x <= 15; x += 2) {
            s->setPosition(x, 8);
            s->update(0);
        }
        // The batch count is a running total, so only its growth across the render tells what this
        // streak cost.
        const ssize_t batches = renderer->getDrawnBatches();
        renderOnBlack(s);
        EXPECT_TRUE(test::noGLError());
        EXPECT_EQ(renderer->getDrawnBatches() - batches, 1);
        EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), red);
        EXPECT_EQ(test::OffscreenTarget::pixel(8, 13), black);  // beyond half the stroke
    }
}

TEST_F(MotionStreakTest, StreaksOfOneTextureDrawTogetherAndAScriptShaderDrawsAlone) {
    // Two ribbons under a moved parent: one draw call for both, each where its
    // own points and the parent's move put it.
    Texture2D* texture = test::makeTexture(2, 2);
    Node* parent = Node::create();
    parent->setPosition(0, 4);
    MotionStreak* low = MotionStreak::create(1, -1, 2, kRed, texture);
    MotionStreak* high = MotionStreak::create(1, -1, 2, Color3B(0, 255, 0), texture);
    parent->addChild(low);
    parent->addChild(high);
    // The parent lifts both ribbons by 4, to heights 4 and 12. Each is 2 wide, so row 8 between
    // them stays black unless the shared draw misplaces one.
    for (float x = 1; x <= 15; x += 2) {
        low->setPosition(x, 0);
        high->setPosition(x, 8);
        low->update(0);
        high->update(0);
    }
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    ssize_t batches = renderer->getDrawnBatches();
    renderOnBlack(parent);
    EXPECT_TRUE(test::noGLError());
    EXPECT_EQ(renderer->getDrawnBatches() - batches, 1);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 4), red);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 12), green);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), black);

    // A streak given another program keeps drawing its strip through it.
    high->setGLProgramState(GLProgramState::create(
        GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR)));
    batches = renderer->getDrawnBatches();
    renderOnBlack(parent);
    // Streaks with different program states cannot share a draw call, so the same two ribbons now
    // take two batches, with unchanged pixels.
    EXPECT_EQ(renderer->getDrawnBatches() - batches, 2);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 4), red);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 12), green);
}

TEST_F(MotionStreakTest, NothingIsDrawnBeforeTwoPoints) {
    MotionStreak* s = streak(1, -1, 4);
    s->setPosition(8, 8);
    s->update(0);
    // One point gives no segment to draw, so the count must not grow at all and the pixel under
    // the head stays black.
    const ssize_t batches = renderer->getDrawnBatches();
    renderOnBlack(s);
    EXPECT_EQ(renderer->getDrawnBatches(), batches);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), (Pixel{0, 0, 0, 255}));
}

}  // namespace
}  // namespace stage2d
