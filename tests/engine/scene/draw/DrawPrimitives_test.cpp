/*
 * Checks the functions that compute curve points, then the static calls that draw shapes
 * immediately. The point tests need no graphics context: they compare returned points and confirm
 * that unusable segment counts give an empty list. The drawing tests share a fixture that installs
 * a projection and clears a bound target, so pixels can be read right after a call without a
 * renderer or a queue. Colour, point size and the shader program are kept between those calls, so
 * the fixture resets them after each test.
 */
#include "scene/draw/DrawPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../sprite/SpriteTestSupport.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "scene/draw/internal/CurvePoints.h"

namespace stage2d {
namespace {

using test::Pixel;

// The size check stops this helper before the loop could index past the shorter list, but the
// calling test goes on to its next curve. The tolerance absorbs what sine and cosine leave behind
// at quarter turns, where the exact result is 0.
void expectPoints(const std::vector<Vec2>& got, const std::vector<Vec2>& expected, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-5) << what << " point " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-5) << what << " point " << i;
    }
}

TEST(CurvePoints, CirclesBeziersAndSplinesPassThroughTheirPoints) {
    // Four segments step by a quarter turn, and the starting point is repeated to close the ring,
    // giving five points.
    expectPoints(curves::circle(Vec2(0, 0), 1, 0, 4, 1, 1), {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}}, "circle");
    // The scale applies to the radius and not to the centre: x runs from 1 - 1 * 2 = -1 to 1 + 1 *
    // 2 = 3.
    expectPoints(curves::circle(Vec2(1, 1), 1, 0, 2, 2, 1), {{3, 1}, {-1, 1}, {3, 1}}, "scaled circle");
    // The middle point is t = 1/2: 0.5 * (1, 1) + 0.25 * (2, 0) = (1, 0.5).
    expectPoints(curves::quadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 0), 2), {{0, 0}, {1, 0.5f}, {2, 0}}, "Bezier");
    const std::vector<Vec2> spline = curves::cardinalSpline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.5f, 4);
    ASSERT_EQ(spline.size(), 5u);
    EXPECT_EQ(spline.front(), Vec2(0, 0));
    EXPECT_EQ(spline.back(), Vec2(0, 10));
    // Nothing to draw: no segments, or no control points to look up.
    EXPECT_TRUE(curves::circle(Vec2(0, 0), 1, 0, 0, 1, 1).empty());
    EXPECT_TRUE(curves::quadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 0), 0).empty());
    EXPECT_TRUE(curves::cubicBezier(Vec2(0, 0), Vec2(1, 1), Vec2(1, 1), Vec2(2, 0), 0).empty());
    EXPECT_TRUE(curves::cardinalSpline({}, 0.5f, 4).empty());
}

// Segment counts whose points (one more than the segments, and a centre a
// circle may add) cannot be counted in an unsigned int, as from a script's -1:
// the point count wrapped to 0 or 1, and the curves wrote past it or never
// ended. They give no points.
TEST(CurvePoints, SegmentCountsWhosePointsCannotBeCountedGiveNone) {
    const unsigned int most = std::numeric_limits<unsigned int>::max();
    // The largest value wraps to 0 as soon as one point is added. One less still fits its own
    // points and wraps once a centre is added.
    for (const unsigned int segments : {most, most - 1}) {
        EXPECT_TRUE(curves::circle(Vec2(0, 0), 1, 0, segments, 1, 1).empty()) << segments;
        EXPECT_TRUE(curves::quadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 0), segments).empty()) << segments;
        EXPECT_TRUE(curves::cubicBezier(Vec2(0, 0), Vec2(1, 1), Vec2(1, 1), Vec2(2, 0), segments).empty()) << segments;
        EXPECT_TRUE(curves::cardinalSpline({{0, 0}, {1, 1}}, 0.5f, segments).empty()) << segments;
    }
}

// Counts a script gets by passing -3 or a few billion: each would ask for tens
// of gigabytes of points at once. Past 2^20 segments there is no curve; at the
// bound the curve still has its segments + 1 points.
TEST(CurvePoints, SegmentCountsPastTheBoundGiveNoneAndTheBoundItselfIsDrawn) {
    const unsigned int bound = 1u << 20;
    // These counts do not wrap: even the largest here, with a closing point and a centre added,
    // just reaches the unsigned maximum. The bound alone has to turn them away.
    for (const unsigned int segments : {bound + 1, 1u << 31, std::numeric_limits<unsigned int>::max() - 2}) {
        EXPECT_TRUE(curves::circle(Vec2(0, 0), 1, 0, segments, 1, 1).empty()) << segments;
        EXPECT_TRUE(curves::quadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 0), segments).empty()) << segments;
        EXPECT_TRUE(curves::cubicBezier(Vec2(0, 0), Vec2(1, 1), Vec2(1, 1), Vec2(2, 0), segments).empty()) << segments;
        EXPECT_TRUE(curves::cardinalSpline({{0, 0}, {1, 1}}, 0.5f, segments).empty()) << segments;
    }
    const std::vector<Vec2> bezier = curves::quadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 0), bound);
    ASSERT_EQ(bezier.size(), bound + 1u);
    // The last point must land on the end of the curve, without an error gathered over a million
    // steps.
    EXPECT_EQ(bezier.back(), Vec2(2, 0));
}

// Draws on a 16 x 16 target through the director's matrices, as a custom
// command's callback would.
class DrawPrimitivesTest : public test::ScenePixelTest {
protected:
    void SetUp() override {
        ScenePixelTest::SetUp();
        Director* director = Director::getInstance();
        Mat4 ortho;
        // One unit equals one pixel, so the coordinates in the tests can be read as pixel
        // positions.
        Mat4::createOrthographicOffCenter(0, kView, 0, kView, -1, 1, &ortho);
        // Pushed rather than overwritten; TearDown pops both matrices and leaves the director's
        // stacks as they were.
        director->pushProjectionMatrix(0);
        director->loadProjectionMatrix(ortho, 0);
        director->pushMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
        director->loadIdentityMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
        // Must come before the clear, which acts on the frame buffer bound at that moment.
        target->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Draw nodes leave their own line width behind.
        glLineWidth(1);
    }
    void TearDown() override {
        Director* director = Director::getInstance();
        director->popMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
        director->popProjectionMatrix(0);
        // The director and the drawing state outlive a test, so a scale of 2 or a red colour would
        // carry over into the next one.
        director->setContentScaleFactor(1);
        DrawPrimitives::setDrawColor4F(1, 1, 1, 1);
        DrawPrimitives::setPointSize(1);
        DrawPrimitives::free();
        ScenePixelTest::TearDown();
    }
};

TEST_F(DrawPrimitivesTest, DrawsAtOnceInTheSharedOrTheGivenColour) {
    DrawPrimitives::setDrawColor4B(255, 0, 0, 255);
    // The shared colour is red at this point and the rectangle is given blue, so the pixel shows
    // which of them was used.
    DrawPrimitives::drawSolidRect(Vec2(0, 0), Vec2(8, 16), Color4F(0, 0, 1, 1));
    // At y = 4.5 the line passes through the pixel centres of row 4.
    DrawPrimitives::drawLine(Vec2(8, 4.5f), Vec2(16, 4.5f));
    // The right edge at x = 14.5 crosses the centre of pixel (14, 11). Pixel (13, 10), centred on
    // (13.5, 10.5), lies inside the triangle and off its edges, so it stays black unless the shape
    // is filled.
    const Vec2 triangle[] = {{8.5f, 8.5f}, {14.5f, 8.5f}, {14.5f, 14.5f}};
    DrawPrimitives::drawPoly(triangle, 3, true);
    EXPECT_EQ(test::OffscreenTarget::pixel(4, 8), (Pixel{0, 0, 255, 255})) << "solid shapes take their own colour";
    EXPECT_EQ(test::OffscreenTarget::pixel(12, 4), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(test::OffscreenTarget::pixel(13, 10), (Pixel{0, 0, 0, 255})) << "an outline is not filled";
    EXPECT_EQ(test::OffscreenTarget::pixel(14, 11), (Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(test::noGLError());
}

TEST_F(DrawPrimitivesTest, PointSizeFollowsTheContentScaleFactorAndFreeingTakesTheProgramAgain) {
    Director::getInstance()->setContentScaleFactor(2);
    DrawPrimitives::setPointSize(2);
    DrawPrimitives::drawPoint(Vec2(4, 4));
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(program, nullptr);
    // Compared relatively below, because the program cache holds references of its own.
    const unsigned int referencesWhileHeld = program->getReferenceCount();
    GLfloat size = 0;
    glGetUniformfv(program->getProgram(), program->getUniformLocation("u_pointSize"), &size);
    // Point size 2 times content scale factor 2. The value is read from the program, so a draw has
    // to come first to upload it.
    EXPECT_EQ(size, 4.0f);

    DrawPrimitives::free();
    EXPECT_EQ(program->getReferenceCount(), referencesWhileHeld - 1);
    // Drawing after free has to fetch the program again, which brings the count back up by one.
    DrawPrimitives::drawPoint(Vec2(4, 4));
    EXPECT_EQ(program->getReferenceCount(), referencesWhileHeld);
}

TEST_F(DrawPrimitivesTest, EmptyInputsDrawNothing) {
    // With a count of 0 the null pointer must not be read.
    DrawPrimitives::drawPoly(nullptr, 0, true);
    DrawPrimitives::drawCatmullRom({}, 8);
    DrawPrimitives::drawCircle(Vec2(8, 8), 4, 0, 0, true);
    DrawPrimitives::drawSolidCircle(Vec2(8, 8), 4, 0, 0);
    // The centre of both circles, which the solid one would cover and the other's line to the
    // centre would reach.
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), (Pixel{0, 0, 0, 255}));
    EXPECT_TRUE(test::noGLError());
}

}  // namespace
}  // namespace stage2d
