/*
 * Checks a timer that uncovers a sprite by percentage, first through the vertex records it builds
 * and then through the pixels it draws. The geometry tests make a fresh timer, change its
 * settings, and compare the records as points of the sprite's unit square. The geometry is built
 * when the percentage really changes or a new sprite is set. That is why the tests set type,
 * direction, midpoint and rate first and the percentage last. The pixel tests send the same
 * settings through a renderer and sample the centre of each quarter of the scene.
 */
#include "scene/progress/ProgressTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../sprite/SpriteTestSupport.h"
#include "renderer/core/Renderer.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {
namespace {

using test::Pixel;
using Type = ProgressTimer::Type;

// Width and height differ on purpose, so a swapped axis or an angle measured in pixels changes the
// expected points.
constexpr float kWidth = 100;
constexpr float kHeight = 50;

// The geometry as alpha points of the sprite's unit square, read back from the
// positions; the texture coordinates must name the same points.
std::vector<Vec2> alphaPointsOf(const ProgressTimer* timer) {
    // Divides positions by the fixed 100 x 50, so it only suits timers from makeTimer(). A vertex
    // at (100, 25) becomes alpha (1, 0.5) and must carry texture coordinates (1, 0.5).
    std::vector<Vec2> points;
    for (const V2F_C4B_T2F& v : timer->getVertexData()) {
        const Vec2 alpha(v.vertices.x / kWidth, v.vertices.y / kHeight);
        // The whole texture, v growing downward.
        EXPECT_NEAR(v.texCoords.u, alpha.x, 1e-5);
        EXPECT_NEAR(v.texCoords.v, 1 - alpha.y, 1e-5);
        points.push_back(alpha);
    }
    return points;
}

void expectPoints(const std::vector<Vec2>& got, const std::vector<Vec2>& expected) {
    // A wrong count leaves this helper before the loop could index past the shorter list. The
    // calling test goes on, since a fatal assertion only returns from the function it stands in.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-5) << "record " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-5) << "record " << i;
    }
}

class ProgressTimerTest : public test::SpriteGLTest {
protected:
    // The sprite comes from the pool and the timer takes its own hold on it, so tests release
    // neither.
    ProgressTimer* makeTimer() {
        Sprite* sprite =
            Sprite::createWithTexture(test::makeTexture(static_cast<int>(kWidth), static_cast<int>(kHeight)));
        return ProgressTimer::create(sprite);
    }
};

TEST_F(ProgressTimerTest, StartsEmptyRadialAndCentredWithTheSpritesSize) {
    ProgressTimer* timer = makeTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getType(), Type::RADIAL);
    EXPECT_EQ(timer->getPercentage(), 0.0f);
    EXPECT_EQ(timer->getMidpoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(timer->getBarChangeRate(), Vec2(1, 1));
    EXPECT_FALSE(timer->isReverseDirection());
    EXPECT_EQ(timer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(timer->getContentSize(), Size(kWidth, kHeight));
    // No records exist before the first change of percentage, although the percentage already
    // reads 0.
    EXPECT_TRUE(timer->getVertexData().empty());
    EXPECT_EQ(timer->getSprite()->getReferenceCount(), 2u);  // the pool's and the timer's

    struct Clamp {
        float given, stored;
    };
    // The stored values are exact in a float, so they are compared without a tolerance: 150 is cut
    // to 100, -5 is raised to 0, and 42.5 passes through.
    for (const Clamp& c : {Clamp{150, 100}, Clamp{-5, 0}, Clamp{42.5f, 42.5f}}) {
        timer->setPercentage(c.given);
        EXPECT_EQ(timer->getPercentage(), c.stored) << c.given;
    }
    // Each component is clamped to 0..1 on its own: -1 becomes 0 and 3 becomes 1.
    timer->setMidpoint(Vec2(-1, 3));
    EXPECT_EQ(timer->getMidpoint(), Vec2(0, 1));
}

TEST_F(ProgressTimerTest, RadialFanRunsFromTheTopThroughThePassedCornersToTheHand) {
    struct Case {
        const char* what;
        float percentage;
        bool reverse;
        std::vector<Vec2> fan;  // midpoint, top-mid, corners passed, hit
    };
    // The angle is measured in the unit square, not in pixels. At 12.5 percent the hand is 45
    // degrees from the top and meets the corner (1, 1). On the 100 x 50 positions, 45 degrees
    // would meet the top edge at x = 75 instead. The corner appears once there, as the hit, and
    // not again as a corner passed. The full turn repeats the top-mid at the end to close the fan,
    // which makes seven records.
    const Case cases[] = {
        {"a quarter, clockwise: the hand on the right edge", 25, false, {{0.5f, 0.5f}, {0.5f, 1}, {1, 1}, {1, 0.5f}}},
        {"a quarter, reversed: the hand on the left edge", 25, true, {{0.5f, 0.5f}, {0.5f, 1}, {0, 1}, {0, 0.5f}}},
        {"half: the hand at the bottom's middle", 50, false, {{0.5f, 0.5f}, {0.5f, 1}, {1, 1}, {1, 0}, {0.5f, 0}}},
        {"an eighth: the hand at the top-right corner", 12.5f, false, {{0.5f, 0.5f}, {0.5f, 1}, {1, 1}}},
        {"full: every corner and back to the top",
         100,
         false,
         {{0.5f, 0.5f}, {0.5f, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {0.5f, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressTimer* timer = makeTimer();
        // The direction goes first because changing it drops the geometry, which the percentage
        // then builds.
        timer->setReverseDirection(c.reverse);
        timer->setPercentage(c.percentage);
        expectPoints(alphaPointsOf(timer), c.fan);
    }

    // Back to nothing: an empty fan, the midpoint and the top-mid twice.
    ProgressTimer* timer = makeTimer();
    // The detour over 60 is needed: a new timer already stands at 0, and setting an unchanged
    // percentage builds nothing.
    timer->setPercentage(60);
    timer->setPercentage(0);
    expectPoints(alphaPointsOf(timer), {{0.5f, 0.5f}, {0.5f, 1}, {0.5f, 1}});
}

TEST_F(ProgressTimerTest, AMovedMidpointMovesTheWholeFanAtTheNextUpdate) {
    ProgressTimer* timer = makeTimer();
    timer->setPercentage(25);
    timer->setMidpoint(Vec2(0.25f, 0.5f));
    // A step of 0.001 is enough to count as a change and trigger the update, while the hand stays
    // on the right edge just past the corner (1, 1). The fan therefore keeps its four records.
    timer->setPercentage(24.999f);
    // Same number of records as before, but the centre and the top follow the midpoint.
    const std::vector<Vec2> fan = alphaPointsOf(timer);
    // Guards the reads of fan[0] to fan[3] below.
    ASSERT_EQ(fan.size(), 4u);
    EXPECT_EQ(fan[0], Vec2(0.25f, 0.5f));
    EXPECT_EQ(fan[1], Vec2(0.25f, 1));
    EXPECT_NEAR(fan[3].x, 1, 1e-5);
}

TEST_F(ProgressTimerTest, BarsGrowFromTheMidpointAlongTheirChangeRate) {
    struct Case {
        const char* what;
        Vec2 rate, midpoint;
        float percentage;
        Vec2 min, max;
    };
    // The rate says per axis how far the percentage shrinks the bar. At rate 1 the axis shows just
    // the percentage, at rate 0 it stays full. Rate (0, 1) at 30 thus spans x from 0 to 1 and y
    // from 0 to 0.3. The midpoint places the part: at x = 1 a bar of 20 percent covers 0.8 to 1,
    // and at 0.5 a bar of 50 percent covers 0.25 to 0.75.
    const Case cases[] = {
        {"left to right from the left edge", {1, 0}, {0, 0.5f}, 50, {0, 0}, {0.5f, 1}},
        {"upwards from the bottom", {0, 1}, {0.5f, 0}, 30, {0, 0}, {1, 0.3f}},
        {"both ways from the centre", {1, 1}, {0.5f, 0.5f}, 50, {0.25f, 0.25f}, {0.75f, 0.75f}},
        {"leftwards from the right edge", {1, 0}, {1, 0.5f}, 20, {0.8f, 0}, {1, 1}},
        {"a rate of nothing stays full", {0, 0}, {0.5f, 0.5f}, 10, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressTimer* timer = makeTimer();
        timer->setType(Type::BAR);
        timer->setBarChangeRate(c.rate);
        timer->setMidpoint(c.midpoint);
        timer->setPercentage(c.percentage);
        // The order is top-left, bottom-left, top-right, bottom-right, the zigzag a triangle strip
        // needs for its two triangles to share a diagonal.
        expectPoints(alphaPointsOf(timer),
                     {{c.min.x, c.max.y}, {c.min.x, c.min.y}, {c.max.x, c.max.y}, {c.max.x, c.min.y}});

        // Reversed, the two strips beside the shown part.
        timer->setReverseDirection(true);
        // Reversing dropped the records, and setting the same percentage again would not rebuild
        // them, so the value goes one up and back. This works because the cases stay below 100,
        // where the clamp would swallow the step.
        timer->setPercentage(c.percentage + 1);
        timer->setPercentage(c.percentage);
        // Four records for each strip, the left one first. For the bar at 50 from the left edge,
        // the first strip has no width (0 to 0) and the second runs from 0.5 to 1.
        expectPoints(alphaPointsOf(timer), {{0, 1},
                                            {0, 0},
                                            {c.min.x, c.max.y},
                                            {c.min.x, c.min.y},
                                            {c.max.x, c.max.y},
                                            {c.max.x, c.min.y},
                                            {1, 1},
                                            {1, 0}});
    }
}

TEST_F(ProgressTimerTest, TypeOrDirectionChangesDropTheGeometryUntilTheNextUpdate) {
    ProgressTimer* timer = makeTimer();
    timer->setPercentage(40);
    ASSERT_FALSE(timer->getVertexData().empty());
    timer->setType(Type::BAR);
    EXPECT_TRUE(timer->getVertexData().empty());
    timer->setPercentage(40);  // unchanged: still nothing
    EXPECT_TRUE(timer->getVertexData().empty());
    // The first real change since the type was set, so the four records of a bar appear.
    timer->setPercentage(41);
    EXPECT_EQ(timer->getVertexData().size(), 4u);
    timer->setReverseDirection(true);
    EXPECT_TRUE(timer->getVertexData().empty());

    // A type code no drawing knows builds nothing.
    timer->setType(static_cast<Type>(7));
    // 60 differs from the stored 41, so an update does run here; the empty result comes from the
    // type, not from an unchanged value.
    timer->setPercentage(60);
    EXPECT_TRUE(timer->getVertexData().empty());
}

TEST_F(ProgressTimerTest, ANewSpriteRebuildsTheGeometryInItsQuad) {
    ProgressTimer* timer = makeTimer();
    timer->setPercentage(25);
    Sprite* tall = Sprite::createWithTexture(test::makeTexture(10, 40));
    // The new sprite alone rebuilds the fan at the kept 25 percent, without another setPercentage.
    // The hand at alpha (1, 0.5) now lies at (10, 20) in the 10 x 40 sprite. alphaPointsOf() is no
    // use here, since it divides by 100 x 50.
    timer->setSprite(tall);
    EXPECT_EQ(timer->getContentSize(), Size(10, 40));
    const std::vector<V2F_C4B_T2F>& fan = timer->getVertexData();
    ASSERT_EQ(fan.size(), 4u);
    EXPECT_NEAR(fan[3].vertices.x, 10, 1e-5);
    EXPECT_NEAR(fan[3].vertices.y, 20, 1e-5);

    // A picture turned in its sheet: the texture axes swap, the positions do not.
    Texture2D* sheet = test::makeTexture(64, 64);
    Sprite* turned = Sprite::createWithTexture(sheet, Rect(0, 0, 32, 16), true);
    timer->setSprite(turned);
    timer->setPercentage(50);
    // The expected values are taken from the sprite's own quad. Going halfway along the bottom
    // edge moves x to the middle of the positions, but in the turned picture it moves v to the
    // middle and leaves u at the bottom-left's value.
    const V3F_C4B_T2F_Quad& quad = turned->getQuad();
    const V2F_C4B_T2F& hit = timer->getVertexData().back();  // alpha (0.5, 0)
    EXPECT_NEAR(hit.vertices.x, (quad.bl.vertices.x + quad.tr.vertices.x) / 2, 1e-5);
    EXPECT_NEAR(hit.vertices.y, quad.bl.vertices.y, 1e-5);
    EXPECT_NEAR(hit.texCoords.u, quad.bl.texCoords.u, 1e-6);
    EXPECT_NEAR(hit.texCoords.v, (quad.bl.texCoords.v + quad.tr.texCoords.v) / 2, 1e-6);

    // Without a sprite nothing is built and colours stay the node's own.
    timer->setSprite(nullptr);
    EXPECT_EQ(timer->getContentSize(), Size(0, 0));
    timer->setPercentage(70);
    EXPECT_TRUE(timer->getVertexData().empty());
    timer->setColor(Color3B(1, 2, 3));
    EXPECT_EQ(timer->getColor(), Color3B(255, 255, 255));
    // A timer without a sprite is still a valid object; it just has nothing to build from when the
    // percentage changes.
    ProgressTimer* bare = ProgressTimer::create(nullptr);
    ASSERT_NE(bare, nullptr);
    bare->setPercentage(50);
    EXPECT_TRUE(bare->getVertexData().empty());
}

TEST_F(ProgressTimerTest, ColourAndOpacityAreTheSpritesAndReachEveryVertex) {
    ProgressTimer* timer = makeTimer();
    // The records are built before the colour is set, so the loop at the end shows that later
    // colour changes reach existing vertices. Without this line the list would be empty and the
    // loop would check nothing.
    timer->setPercentage(100);
    timer->setColor(Color3B(200, 100, 50));
    EXPECT_EQ(timer->getSprite()->getColor(), Color3B(200, 100, 50));
    EXPECT_EQ(timer->getColor(), Color3B(200, 100, 50));
    // Keeps the opacity out of the colour channels, so the vertices hold 200, 100, 50 unscaled
    // beside the alpha of 128.
    timer->getSprite()->setOpacityModifyRGB(false);
    timer->setOpacity(128);
    EXPECT_EQ(timer->getSprite()->getOpacity(), 128);
    EXPECT_EQ(timer->getOpacity(), 128);
    for (const V2F_C4B_T2F& v : timer->getVertexData()) EXPECT_EQ(v.colors, Color4B(200, 100, 50, 128));
}

// --- pixels -------------------------------------------------------------------------------

class ProgressTimerPixelTest : public test::ScenePixelTest {
protected:
    // Draws a timer over a white 16 x 16 sprite filling the scene on black,
    // and reads the centres of the quarters.
    std::array<Pixel, 4> quarters(const std::function<void(ProgressTimer*)>& configure) {
        ProgressTimer* timer = ProgressTimer::create(Sprite::createWithTexture(test::makeTexture(kView, kView)));
        configure(timer);
        // The timer's anchor is its centre, so placing it at (8, 8) makes the 16 x 16 sprite cover
        // the scene exactly.
        timer->setPosition(kView / 2.0f, kView / 2.0f);
        renderOnBlack(timer);
        EXPECT_TRUE(test::noGLError());
        return quarterCentres();
    }
};

TEST_F(ProgressTimerPixelTest, OnlyTheUncoveredPartOfTheSpriteIsDrawn) {
    const Pixel W{255, 255, 255, 255}, K{0, 0, 0, 255};
    struct Case {
        const char* what;
        std::function<void(ProgressTimer*)> configure;
        // Order of the quarters: top-left, top-right, bottom-left, bottom-right.
        std::array<Pixel, 4> expected;
    };
    const Case cases[] = {
        {"radial at a quarter: the top-right quadrant", [](ProgressTimer* t) { t->setPercentage(25); }, {K, W, K, K}},
        {"radial at three quarters, reversed: all but the top-right",
         [](ProgressTimer* t) {
             // Reversed, the hand runs from the top over the left side. Three quarters of a turn
             // cover top-left, bottom-left and bottom-right.
             t->setReverseDirection(true);
             t->setPercentage(75);
         },
         {W, K, W, W}},
        {"bar at half from the left edge: the left half",
         [](ProgressTimer* t) {
             // Type, rate and midpoint come before the percentage, whose change builds the
             // geometry from them.
             t->setType(Type::BAR);
             t->setBarChangeRate(Vec2(1, 0));
             t->setMidpoint(Vec2(0, 0.5f));
             t->setPercentage(50);
         },
         {W, K, W, K}},
        {"reversed bar at half from the left edge: the right half",
         [](ProgressTimer* t) {
             t->setType(Type::BAR);
             t->setReverseDirection(true);
             t->setBarChangeRate(Vec2(1, 0));
             t->setMidpoint(Vec2(0, 0.5f));
             t->setPercentage(50);
         },
         {K, W, K, W}},
        {"nothing yet", [](ProgressTimer*) {}, {K, K, K, K}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<Pixel, 4> got = quarters(c.configure);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(got[q], c.expected[q]) << "quarter " << q;
    }
}

TEST_F(ProgressTimerPixelTest, DrawsInTheSpritesColourWithOneCallPerFanOrStrip) {
    struct Case {
        const char* what;
        Type type;
        bool reverse;
        float percentage;
        ssize_t batches, vertices;
    };
    // The full fan has the midpoint, the top-mid twice and four corners, seven vertices in one
    // call. The reversed bar needs two calls, since a single strip would also fill the gap between
    // its two parts.
    const Case cases[] = {
        {"a full radial fan", Type::RADIAL, false, 100, 1, 7},
        {"a bar strip", Type::BAR, false, 100, 1, 4},
        {"a reversed bar's two strips", Type::BAR, true, 10, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the growth during one case is compared, so whatever was drawn before does not
        // matter.
        const ssize_t batchesBefore = renderer->getDrawnBatches();
        const ssize_t verticesBefore = renderer->getDrawnVertices();
        const std::array<Pixel, 4> got = quarters([&c](ProgressTimer* t) {
            t->setType(c.type);
            t->setReverseDirection(c.reverse);
            t->setBarChangeRate(Vec2(1, 0));  // bars across, full height
            t->setPercentage(c.percentage);
            t->setColor(Color3B(255, 0, 0));
        });
        // For the reversed bar at 10 around the middle, the gap is x 0.45 to 0.55, so the
        // quarter's centre at 0.25 lies inside the left strip.
        EXPECT_EQ(got[0], (Pixel{255, 0, 0, 255}));  // every case shows the top-left quarter
        EXPECT_EQ(renderer->getDrawnBatches() - batchesBefore, c.batches);
        EXPECT_EQ(renderer->getDrawnVertices() - verticesBefore, c.vertices);
    }
}

}  // namespace
}  // namespace stage2d
