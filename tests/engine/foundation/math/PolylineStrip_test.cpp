#include "foundation/math/PolylineStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/math/MathTestUtil.h"

namespace stage2d {
namespace {

std::vector<Vec2> strip(const std::vector<Vec2>& points, float stroke) {
    std::vector<Vec2> vertices(points.size() * 2, Vec2(99, 99));
    polylineToStrip(points.data(), stroke, vertices.data(), 0, static_cast<uint32_t>(points.size()));
    return vertices;
}

TEST(PolylineStripTest, StraightLinesAndTheUntwistingPass) {
    struct Case {
        std::string name;
        std::vector<Vec2> points;
        std::vector<Vec2> vertices;
    };
    const std::vector<Case> cases = {
        {"two points", {{0, 0}, {10, 0}}, {{0, -1}, {0, 1}, {10, -1}, {10, 1}}},
        // The straight middle point first gets (5, 1), (5, -1); the pass swaps it.
        {"three in a line", {{0, 0}, {5, 0}, {10, 0}}, {{0, -1}, {0, 1}, {5, -1}, {5, 1}, {10, -1}, {10, 1}}},
        {"first point repeated: zero direction", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec2> v = strip(c.points, 2.0f);
        ASSERT_EQ(v.size(), c.vertices.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i], c.vertices[i]) << "vertex " << i << " = (" << v[i].x << ", " << v[i].y << ")";
        }
    }
}

TEST(PolylineStripTest, CornersTakeTheBisector) {
    // A right angle lies between 70 and 170 degrees: the bisector, not turned.
    const std::vector<Vec2> v = strip({{0, 0}, {10, 0}, {10, 10}}, 2.0f);
    // The pair is (p + dir, p - dir); then the untwisting pass swaps it, so
    // that the inner side of the bend follows the first point's upper vertex.
    const Vec2 dir = Vec2(-0.5f, 0.5f).getNormalized();
    EXPECT_BITS(v[3].x, 10 + dir.x * 1.0f);
    EXPECT_BITS(v[3].y, 0 + dir.y * 1.0f);
    EXPECT_BITS(v[2].x, 10 - dir.x * 1.0f);
    EXPECT_BITS(v[2].y, 0 - dir.y * 1.0f);
    EXPECT_EQ(v[1], Vec2(0, 1));

    // A hairpin (sharper than 70 degrees) takes the turned bisector.
    const std::vector<Vec2> hairpin = strip({{0, 0}, {10, 0}, {0, 1}}, 2.0f);
    const Vec2 a = Vec2(-10, 1).getNormalized();
    const Vec2 b = Vec2(-1, 0);
    const Vec2 turned = a.getMidpoint(b).getNormalized().getPerp();
    // Either order, after the untwisting pass.
    const Vec2 plus(10 + turned.x, turned.y), minus(10 - turned.x, -turned.y);
    EXPECT_TRUE((hairpin[2] == plus && hairpin[3] == minus) || (hairpin[2] == minus && hairpin[3] == plus));
}

TEST(PolylineStripTest, BendClassesFollowTheThresholds) {
    // The middle point of a bend whose arms meet at the given angle: below 70
    // degrees the turned bisector, below 170 the bisector itself, above that the
    // turned chord. The untwisting pass may swap the pair, so it is compared as
    // a set.
    enum class Kind { TurnedBisector, Bisector, TurnedChord };
    struct Case {
        float degrees;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {30, Kind::TurnedBisector}, {60, Kind::TurnedBisector}, {80, Kind::Bisector},
        {120, Kind::Bisector},      {165, Kind::Bisector},      {175, Kind::TurnedChord},
    };
    const float half = 1.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double rad = c.degrees * 3.14159265358979 / 180.0;
        const Vec2 p0(0, 0), p1(10, 0);
        const Vec2 p2(10 - 10 * static_cast<float>(std::cos(rad)), 10 * static_cast<float>(std::sin(rad)));
        const std::vector<Vec2> v = strip({p0, p1, p2}, 2 * half);

        const Vec2 a = (p2 - p1).getNormalized();
        const Vec2 b = (p0 - p1).getNormalized();
        Vec2 dir;
        switch (c.kind) {
            case Kind::TurnedBisector:
                dir = a.getMidpoint(b).getNormalized().getPerp();
                break;
            case Kind::Bisector:
                dir = a.getMidpoint(b).getNormalized();
                break;
            case Kind::TurnedChord:
                dir = (p2 - p0).getNormalized().getPerp();
                break;
        }
        const Vec2 plus(p1.x + dir.x * half, p1.y + dir.y * half);
        const Vec2 minus(p1.x - dir.x * half, p1.y - dir.y * half);
        EXPECT_TRUE((v[2] == plus && v[3] == minus) || (v[2] == minus && v[3] == plus))
            << "(" << v[2].x << ", " << v[2].y << ") (" << v[3].x << ", " << v[3].y << ")";
    }
}

TEST(PolylineStripTest, OffsetRecomputesOnlyTheTail) {
    struct Case {
        std::string name;
        std::vector<Vec2> points;
    };
    const std::vector<Case> cases = {
        {"zigzag", {{0, 0}, {5, 1}, {10, 0}, {15, 2}, {20, 0}, {25, 3}}},
        // Every inner point of a straight line is swapped by the untwisting
        // pass, which for point 3 compares it with the pair of point 2.
        {"straight", {{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}, {25, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec2>& points = c.points;
        const std::vector<Vec2> full = strip(points, 3.0f);

        std::vector<Vec2> partial = full;
        for (std::size_t i = 6; i < partial.size(); ++i) partial[i] = Vec2(99, 99);  // points 3..
        polylineToStrip(points.data(), 3.0f, partial.data(), 3, 3);
        for (std::size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ(partial[i], full[i]) << "vertex " << i;
        }

        // Nothing before the pair preceding the offset is written.
        std::vector<Vec2> guarded(points.size() * 2, Vec2(77, 77));
        polylineToStrip(points.data(), 3.0f, guarded.data(), 3, 3);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(guarded[i], Vec2(77, 77)) << i;
        // Point 3 used the inner-point rule (it reads point 2 and 4).
        EXPECT_NE(guarded[6], Vec2(77, 77));
    }
}

TEST(PolylineStripTest, TooFewPointsWriteNothing) {
    const Vec2 points[2] = {{0, 0}, {1, 1}};
    Vec2 vertices[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    polylineToStrip(points, 2.0f, vertices, 0, 1);
    polylineToStrip(points, 2.0f, vertices, 1, 0);
    polylineToStrip(points, 2.0f, vertices, 0, 0);
    for (const Vec2& v : vertices) EXPECT_EQ(v, Vec2(7, 7));
}

TEST(PolylineStripTest, LineIntersectParam) {
    struct Case {
        std::string name;
        float ax, ay, bx, by, cx, cy, dx, dy;
        bool ok;
        float t;
    };
    const std::vector<Case> cases = {
        {"diagonals of the unit-wide strip", 0, -1, 10, 1, 0, 1, 10, -1, true, 0.5f},
        {"cross at a quarter", 0, 0, 4, 0, 1, -1, 1, 1, true, 0.25f},
        {"beyond b", 0, 0, 1, 0, 3, -1, 3, 1, true, 3.0f},
        {"parallel", 0, -1, 10, -1, 0, 1, 10, 1, false, 0},
        {"ab a point", 1, 1, 1, 1, 0, 0, 2, 2, false, 0},
        {"cd a point", 0, 0, 2, 2, 1, 1, 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float t = -5;
        EXPECT_EQ(lineIntersectParam(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy, &t), c.ok);
        if (c.ok) {
            EXPECT_NEAR(t, c.t, 1e-6f);
        } else {
            EXPECT_BITS(t, -5.0f);
        }
    }
}

}  // namespace
}  // namespace stage2d
