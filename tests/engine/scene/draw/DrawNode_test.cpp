/*
 * Checks a node that stores shapes as vertices and draws them later. Shape calls append to
 * separate triangle, line and point buffers, and drawing queues a command for a buffer that holds
 * something. The first fixture reads the buffers back and compares counts, positions, colours and
 * coordinates, so a wrong vertex shows up without rendering. The second renders the node over
 * black and reads single pixels, which also covers shapes added after a first render and the
 * node's opacity. Helpers at the top search the vertices without regard to order, so the position
 * checks do not depend on how triangles are wound or sequenced.
 */
#include "scene/draw/DrawNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../sprite/SpriteTestSupport.h"
#include "foundation/base/Log.h"
#include "renderer/core/Renderer.h"

namespace stage2d {
namespace {

using test::Pixel;

const Color4F kRed(1, 0, 0, 1);
const Color4F kGreen(0, 1, 0, 1);
constexpr Pixel kBlack{0, 0, 0, 255};

// Leaves out the vertex colour, which the tests compare on the raw vertices instead.
struct Record {
    Vec2 position;
    Vec2 texCoords;
};

// The pointer must have count readable vertices. Callers therefore assert the node's vertex count
// first, or pass that count itself; otherwise the loop would read past the buffer.
std::vector<Record> records(const V2F_C4B_T2F* vertices, std::size_t count) {
    std::vector<Record> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back({vertices[i].vertices, Vec2(vertices[i].texCoords.u, vertices[i].texCoords.v)});
    }
    return out;
}

// Allows 1e-4 per axis for float rounding. A NaN makes the comparison false, so a broken
// coordinate matches nothing.
bool near(const Vec2& a, const Vec2& b) { return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f; }

// One hit is enough: a corner shared by several triangles occurs several times in the vertices.
bool contains(const std::vector<Record>& all, const Record& wanted) {
    for (const Record& r : all) {
        if (near(r.position, wanted.position) && near(r.texCoords, wanted.texCoords)) return true;
    }
    return false;
}

bool containsPosition(const std::vector<Record>& all, const Vec2& wanted) {
    for (const Record& r : all) {
        if (near(r.position, wanted)) return true;
    }
    return false;
}

class DrawNodeTest : public test::SpriteGLTest {};

TEST_F(DrawNodeTest, ANewNodeHoldsNothingAndQueuesNoCommand) {
    DrawNode* node = DrawNode::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTriangleVertexCount(), 0u);
    EXPECT_EQ(node->getPointVertexCount(), 0u);
    EXPECT_EQ(node->getLineVertexCount(), 0u);
    EXPECT_EQ(node->getLineWidth(), DrawNode::kDefaultLineWidth);
    EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);

    Renderer renderer;
    // With all three buffers empty, draw must leave the queue untouched rather than submit a
    // command with no vertices.
    node->draw(&renderer, Mat4(), 0);
    EXPECT_EQ(renderer.getRenderQueue(0).size(), 0);

    // The dot and the line go into different buffers, which is why two commands are expected
    // below.
    node->drawDot(Vec2(1, 1), 1, kRed);
    node->drawLine(Vec2(0, 0), Vec2(1, 1), kRed);
    node->draw(&renderer, Mat4(), 0);
    EXPECT_EQ(renderer.getRenderQueue(0).size(), 2) << "one command per buffer that holds vertices";
    renderer.clean();
}

TEST_F(DrawNodeTest, ASegmentHasSquareCapsAndEdgeCoordinatesAtItsCorners) {
    DrawNode* node = DrawNode::create();
    node->drawSegment(Vec2(0, 0), Vec2(10, 0), 2, kRed);
    // Two end caps and the body are three quads of two triangles: 3 * 2 * 3 = 18 vertices.
    ASSERT_EQ(node->getTriangleVertexCount(), 18u);
    const std::vector<Record> got = records(node->getTriangleVertices(), 18);
    // The eight distinct corners. With radius 2 the caps reach from x = -2 to x = 12. The second
    // coordinate is y / 2, so it runs from -1 to 1 across the segment; the first stays 0 along the
    // body and reaches -1 or 1 at the outer end of a cap.
    const Record expected[] = {
        {{12, -2}, {1, -1}}, {{12, 2}, {1, 1}}, {{-2, -2}, {-1, -1}}, {{-2, 2}, {-1, 1}},
        {{10, -2}, {0, -1}}, {{10, 2}, {0, 1}}, {{0, -2}, {0, -1}},   {{0, 2}, {0, 1}},
    };
    for (const Record& r : expected) {
        EXPECT_TRUE(contains(got, r)) << "(" << r.position.x << ", " << r.position.y << ")";
    }
}

TEST_F(DrawNodeTest, APolygonBorderIsCentredOnTheOutlineOnlyWhenItIsVisible) {
    const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* what;
        float width;
        Color4F border;
        std::size_t vertices;
    };
    // Four corners fill as 4 - 2 = 2 triangles, or 6 vertices. A visible border adds two triangles
    // per edge, 4 * 6 = 24, for 30 in total. A zero width or a zero alpha is enough to leave the
    // border out.
    for (const Case& c : {Case{"opaque border", 1, kGreen, 30}, Case{"no width", 0, kGreen, 6},
                          Case{"transparent border", 1, Color4F(0, 1, 0, 0), 6}}) {
        DrawNode* node = DrawNode::create();
        node->drawPolygon(square, 4, kRed, c.width, c.border);
        ASSERT_EQ(node->getTriangleVertexCount(), c.vertices) << c.what;
        const std::vector<Record> got = records(node->getTriangleVertices(), c.vertices);
        // The fill comes first in the buffer, so its six vertices are red whether or not a border
        // follows.
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(node->getTriangleVertices()[i].colors, Color4B(255, 0, 0, 255)) << c.what;
        }
        if (c.vertices == 30) {
            // The width is laid off on both sides of the outline: with width 1 the corner (0, 0)
            // gives (-1, -1) outside and (1, 1) inside.
            for (const Vec2& p : {Vec2(-1, -1), Vec2(11, -1), Vec2(11, 11), Vec2(-1, 11), Vec2(1, 1), Vec2(9, 1),
                                  Vec2(9, 9), Vec2(1, 9)}) {
                EXPECT_TRUE(containsPosition(got, p)) << "(" << p.x << ", " << p.y << ")";
            }
            EXPECT_EQ(node->getTriangleVertices()[29].colors, Color4B(0, 255, 0, 255));
        }
    }
}

TEST_F(DrawNodeTest, ABorderThatTurnsBackOnItselfStaysFinite) {
    // The middle vertex of (0, 0) -> (10, 0) -> (0, 0) turns by 180 degrees.
    const Vec2 spike[] = {{0, 0}, {10, 0}, {0, 0}};
    DrawNode* node = DrawNode::create();
    node->drawPolygon(spike, 3, kRed, 1, kGreen);
    // 3 * 7 = 21: one fill triangle plus six border vertices for each of the three edges, the
    // zero-length one included.
    ASSERT_EQ(node->getTriangleVertexCount(), 3u * (3 * 3 - 2));
    for (const Record& r : records(node->getTriangleVertices(), node->getTriangleVertexCount())) {
        EXPECT_TRUE(std::isfinite(r.position.x) && std::isfinite(r.position.y));
        // The spike ends at x = 10 and the border is 1 wide, so a corner further out than 11 would
        // mean that the join ran away at the sharp turn.
        EXPECT_LE(std::fabs(r.position.x), 11.0f);
        EXPECT_LE(std::fabs(r.position.y), 1.0f + 1e-4f);
    }
}

TEST_F(DrawNodeTest, CurvesBecomeLinePairsThroughTheirPoints) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*draw)(DrawNode*);
        // Two vertices per line. Four Bezier or spline segments give 4 * 2 = 8. A circle of four
        // segments has five points, the first repeated at the end, and is closed as well: 5 * 2 =
        // 10. The centre adds a sixth point, hence 12.
        std::size_t lineVertices;
        // Points worked out by hand from the curve equations. The quadratic at t = 1/4 is 0.375 *
        // (5, 10) + 0.0625 * (10, 0) = (2.5, 3.75); the cubic at t = 1/2 is 0.375 * (0, 10) +
        // 0.375 * (10, 10) + 0.125 * (10, 0) = (5, 7.5).
        std::vector<Vec2> throughPoints;
    };
    const Case cases[] = {
        {"circle with the line to the centre",
         [](DrawNode* n) { n->drawCircle(Vec2(0, 0), 1, 0, 4, true, kRed); },
         12,
         {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}}},
        {"circle", [](DrawNode* n) { n->drawCircle(Vec2(0, 0), 1, 0, 4, false, kRed); }, 10, {{1, 0}, {0, -1}}},
        {"quadratic Bezier",
         [](DrawNode* n) { n->drawQuadBezier(Vec2(0, 0), Vec2(5, 10), Vec2(10, 0), 4, kRed); },
         8,
         {{0, 0}, {2.5f, 3.75f}, {5, 5}, {7.5f, 3.75f}, {10, 0}}},
        {"cubic Bezier",
         [](DrawNode* n) { n->drawCubicBezier(Vec2(0, 0), Vec2(0, 10), Vec2(10, 10), Vec2(10, 0), 2, kRed); },
         4,
         {{0, 0}, {5, 7.5f}, {10, 0}}},
        {"Catmull-Rom",
         [](DrawNode* n) {
             n->drawCatmullRom({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 4, kRed);
         },
         8,
         {{0, 0}, {0, 10}}},
        {"rectangle", [](DrawNode* n) { n->drawRect(Vec2(0, 0), Vec2(4, 2), kRed); }, 8, {{4, 0}, {4, 2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        DrawNode* node = DrawNode::create();
        c.draw(node);
        ASSERT_EQ(node->getLineVertexCount(), c.lineVertices) << c.what;
        const std::vector<Record> got = records(node->getLineVertices(), c.lineVertices);
        for (const Vec2& p : c.throughPoints) {
            EXPECT_TRUE(containsPosition(got, p)) << c.what << " (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_F(DrawNodeTest, ShapesWithoutSegmentsOrPointsAddNothing) {
    // One node takes all the calls, so a vertex added by any of them shows in the totals at the
    // end.
    DrawNode* node = DrawNode::create();
    const Vec2 one[] = {{1, 1}};
    node->drawCircle(Vec2(0, 0), 5, 0, 0, true, kRed);
    node->drawSolidCircle(Vec2(0, 0), 5, 0, 0, kRed);
    node->drawQuadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 0), 0, kRed);
    node->drawCubicBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 1), Vec2(3, 0), 0, kRed);
    node->drawCardinalSpline({}, 0.5f, 8, kRed);
    node->drawCatmullRom({{0, 0}, {1, 1}}, 0, kRed);
    node->drawPoly(one, 0, true, kRed);
    // A polygon of n points fills with n - 2 triangles, which drops below zero for a single point
    // and would wrap in an unsigned count.
    node->drawPolygon(one, 1, kRed, 1, kGreen);
    node->drawPoints(one, 0, kRed);
    EXPECT_EQ(node->getTriangleVertexCount(), 0u);
    EXPECT_EQ(node->getLineVertexCount(), 0u);
    EXPECT_EQ(node->getPointVertexCount(), 0u);
}

// Lives at namespace scope because the relay lambda that appends to it captures nothing.
std::string g_drawLog;

// Past 2^20 segments a curve is refused with one log line and adds nothing
// (these calls used to draw nothing and say nothing).
TEST_F(DrawNodeTest, CurvesPastTheSegmentBoundAreRefusedWithOneLogLineEach) {
    // 1048577, the first count over the bound; the log text searched for below contains this
    // number.
    const unsigned int past = (1u << 20) + 1;
    const struct {
        const char* name;
        // The lambdas here have a capture clause, so they cannot convert to a plain function
        // pointer as in the other tables.
        std::function<void(DrawNode*)> draw;
    } cases[] = {
        {"circle", [&](DrawNode* n) { n->drawCircle(Vec2(0, 0), 5, 0, past, true, kRed); }},
        {"solid circle", [&](DrawNode* n) { n->drawSolidCircle(Vec2(0, 0), 5, 0, past, kRed); }},
        {"quadratic", [&](DrawNode* n) { n->drawQuadBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 0), past, kRed); }},
        {"cubic", [&](DrawNode* n) { n->drawCubicBezier(Vec2(0, 0), Vec2(1, 1), Vec2(2, 1), Vec2(3, 0), past, kRed); }},
        {"cardinal",
         [&](DrawNode* n) {
             n->drawCardinalSpline({{0, 0}, {1, 1}, {2, 0}}, 0.5f, past, kRed);
         }},
        {"catmull-rom",
         [&](DrawNode* n) {
             n->drawCatmullRom({{0, 0}, {1, 1}, {2, 0}}, past, kRed);
         }},
    };
    for (const auto& c : cases) {
        DrawNode* node = DrawNode::create();
        // Emptied for each case, so the newline count below belongs to one call.
        g_drawLog.clear();
        setLogRelay([](const char* line) { g_drawLog += line; });
        c.draw(node);
        // Detached before the checks, so that later log lines no longer reach the string.
        setLogRelay(nullptr);
        EXPECT_EQ(node->getTriangleVertexCount() + node->getLineVertexCount(), 0u) << c.name;
        EXPECT_EQ(std::count(g_drawLog.begin(), g_drawLog.end(), '\n'), 1) << c.name << ": " << g_drawLog;
        EXPECT_NE(g_drawLog.find("1048577 segments is refused"), std::string::npos) << c.name << ": " << g_drawLog;
    }
}

TEST_F(DrawNodeTest, ColoursAreStoredAsTruncatedBytesAndClearRestoresTheLineWidth) {
    DrawNode* node = DrawNode::create(3);
    node->drawPoint(Vec2(1, 2), 5, Color4F(0.5f, 1, 0, 0.5f));
    ASSERT_EQ(node->getPointVertexCount(), 1u);
    // 0.5 * 255 = 127.5 is cut to 127; rounding would store 128.
    EXPECT_EQ(node->getPointVertices()[0].colors, Color4B(127, 255, 0, 127));
    EXPECT_EQ(node->getPointVertices()[0].texCoords.u, 5.0f) << "the point size rides in the first coordinate";

    node->setLineWidth(9);
    node->drawTriangle(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), kRed);
    node->clear();
    // Back to the 3 given to create, neither the 9 set in between nor the class default.
    EXPECT_EQ(node->getLineWidth(), 3.0f);
    EXPECT_EQ(node->getPointVertexCount(), 0u);
    EXPECT_EQ(node->getTriangleVertexCount(), 0u);
}

TEST_F(DrawNodeTest, BuffersGrowBySizeTAndRefuseWhatCannotBeAddressed) {
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    struct Case {
        std::size_t capacity, count, more;
        // Empty when the needed buffer cannot be expressed as a byte count in size_t.
        std::optional<std::size_t> grown;
    };
    // Capacity grows by the larger of itself and the request. With 512 and 510 used, 6 more need
    // 516, so it doubles to 1024; 2000 more give 512 + 2000 = 2512. A vertex takes more than ten
    // bytes, so about max / 10 vertices overflow, whether requested at once or reached by doubling
    // max / 20.
    const Case cases[] = {
        {512, 0, 6, 512},                                     // room left
        {512, 510, 6, 1024},                                  // doubles
        {512, 510, 2000, 2512},                               // grows by the request when it is larger
        {120'000'000, 110'000'000, 20'000'000, 240'000'000},  // past what an int of bytes holds
        {0, 0, max / 10, std::nullopt},                       // bytes overflow
        {max / 20, max / 20, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawNode::grownCapacity(c.capacity, c.count, c.more), c.grown)
            << c.capacity << " " << c.count << " " << c.more;
    }
}

class DrawNodePixelTest : public test::ScenePixelTest {};

TEST_F(DrawNodePixelTest, DotSegmentPolygonLineAndPointReachTheScreen) {
    struct Case {
        const char* what;
        void (*draw)(DrawNode*);
        std::vector<std::pair<Vec2, Pixel>> expected;
    };
    const Pixel R{255, 0, 0, 255};
    // Pixel (x, y) is sampled at its centre, half a unit further on. For the dot, (3, 3) lies 4.5
    // * sqrt(2) = 6.4 from the centre, outside radius 6, while (8, 3) lies about 4.5 away. For the
    // segment, x = 1.5 is still inside the cap that starts at x = 1. The line at y = 8.5 runs
    // through the centres of row 8, so rounding cannot move it to a neighbouring row.
    const Case cases[] = {
        // A dot fades to nothing outside its radius: the corner of its square stays black.
        {"dot", [](DrawNode* n) { n->drawDot(Vec2(8, 8), 6, kRed); }, {{{8, 8}, R}, {{3, 3}, kBlack}, {{8, 3}, R}}},
        {"segment",
         [](DrawNode* n) { n->drawSegment(Vec2(3, 8), Vec2(13, 8), 2, kRed); },
         {{{8, 8}, R}, {{8, 12}, kBlack}, {{1, 8}, R}}},
        {"polygon",
         [](DrawNode* n) {
             const Vec2 tri[] = {{0, 0}, {16, 0}, {0, 16}};
             n->drawPolygon(tri, 3, kRed, 0, Color4F(0, 0, 0, 0));
         },
         {{{4, 4}, R}, {{12, 12}, kBlack}}},
        {"line",
         [](DrawNode* n) { n->drawLine(Vec2(0, 8.5f), Vec2(16, 8.5f), kRed); },
         {{{5, 8}, R}, {{5, 4}, kBlack}}},
        {"point", [](DrawNode* n) { n->drawPoint(Vec2(4.5f, 4.5f), 3, kRed); }, {{{4, 4}, R}, {{8, 8}, kBlack}}},
    };
    for (const Case& c : cases) {
        DrawNode* node = DrawNode::create();
        c.draw(node);
        renderOnBlack(node);
        for (const auto& [at, colour] : c.expected) {
            EXPECT_EQ(test::OffscreenTarget::pixel(static_cast<int>(at.x), static_cast<int>(at.y)), colour)
                << c.what << " at (" << at.x << ", " << at.y << ")";
        }
        EXPECT_TRUE(test::noGLError()) << c.what;
    }
}

TEST_F(DrawNodePixelTest, WhatIsAddedInALaterFrameIsDrawnInThatFrame) {
    DrawNode* node = DrawNode::create();
    // The test holds a reference of its own across three renders and gives it back at the end. The
    // checks in between are EXPECT, which do not return early past the release.
    node->retain();
    node->drawSolidRect(Vec2(0, 0), Vec2(8, 16), kRed);
    renderOnBlack(node);
    EXPECT_EQ(test::OffscreenTarget::pixel(12, 8), kBlack);
    // Added after the first render, so vertices already submitted once must be submitted again
    // with the new ones; the red half has to survive too.
    node->drawSolidRect(Vec2(8, 0), Vec2(16, 16), kGreen);
    renderOnBlack(node);
    EXPECT_EQ(test::OffscreenTarget::pixel(4, 8), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(test::OffscreenTarget::pixel(12, 8), (Pixel{0, 255, 0, 255}));
    node->clear();
    renderOnBlack(node);
    EXPECT_EQ(test::OffscreenTarget::pixel(4, 8), kBlack);
    node->release();
}

TEST_F(DrawNodePixelTest, ANodeMadeByTheConstructorAloneDrawsToo) {
    // Scripts' "new" makes nodes this way, without init.
    auto* node = new DrawNode();
    // Hands the reference from new to the autorelease pool, so the test needs no release.
    node->autorelease();
    node->drawSolidRect(Vec2(0, 0), Vec2(16, 16), kRed);
    renderOnBlack(node);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), (Pixel{255, 0, 0, 255}));
}

TEST_F(DrawNodePixelTest, OpacityScalesWhatIsDrawn) {
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(16, 16), Color4F(1, 1, 1, 1));
    // Set after the rectangle was stored, so it must affect vertices already in the buffer. The
    // rectangle is opaque white, which leaves the node's opacity as the reason for a black pixel.
    node->setOpacity(0);
    renderOnBlack(node);
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), kBlack);
}

}  // namespace
}  // namespace stage2d
