/*
 * Pins down the 2D vector type: normalising, angles, rotation, clamping, and the relations between
 * lines and segments. Most tests walk a table of inputs and expected results, and many compare
 * exact bits, so the expected values are built with the same operations in the same order as the
 * rule under test. Output arguments start at marker values, which shows whether a failing call
 * wrote to them. Where an operation has both an in-place and a copying form, as normalising and
 * rotation do, the two are held to the same result.
 */
#include "foundation/math/Vec2.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/math/MathTestUtil.h"

namespace stage2d {
namespace {

// The constants are constant data: usable where no code has run yet.
static_assert(Vec2::ANCHOR_MIDDLE.x == 0.5f && Vec2::ANCHOR_MIDDLE.y == 0.5f);
// Anchors are fractions of a box with y growing upwards, so the top edge is 1 and not 0.
static_assert(Vec2::ANCHOR_TOP_LEFT.x == 0.0f && Vec2::ANCHOR_TOP_LEFT.y == 1.0f);
static_assert(Vec2::ANCHOR_MIDDLE_RIGHT.x == 1.0f && Vec2::ANCHOR_MIDDLE_RIGHT.y == 0.5f);
// With no padding or extra members, an array of Vec2 has the layout of packed x, y float pairs.
static_assert(sizeof(Vec2) == 2 * sizeof(float));

TEST(Vec2Test, NormalizeFollowsTheExactRule) {
    // The length of (3, 4) is 5. Multiplying by a rounded 1/5 can differ in the last bit from
    // dividing by 5, so the expected values use the reciprocal as well.
    const float fifth = 1.0f / 5.0f;
    const float small = 1e-19f;  // squared length 1e-38, length far above 2e-37
    struct Case {
        Vec2 in;
        Vec2 out;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{3, 4}, {3 * fifth, 4 * fifth}, "one reciprocal, then two multiplications"},
        {{1, 0}, {1, 0}, "squared length exactly 1: untouched"},
        {{0, 0}, {0, 0}, "zero vector stays zero"},
        {{1e-38f, 0}, {1e-38f, 0}, "length below 2e-37: unchanged, not zeroed"},
        {{-1e-38f, 1e-38f}, {-1e-38f, 1e-38f}, "tiny in both components"},
        {{small, 0},
         {small * (1.0f / std::sqrt(small * small)), 0},
         "the floor is on the length, not on the squared length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The in-place form works on a copy, so that c.in is still the original when getNormalized
        // is checked against the same numbers.
        Vec2 v = c.in;
        v.normalize();
        EXPECT_BITS(v.x, c.out.x);
        EXPECT_BITS(v.y, c.out.y);
        const Vec2 copy = c.in.getNormalized();
        EXPECT_BITS(copy.x, c.out.x);
        EXPECT_BITS(copy.y, c.out.y);
    }
    // This checks the size of the result on its own, without the formula that the table shares
    // with the rule: a vector of length 1e-19 must really grow to length 1.
    Vec2 t(small, 0);
    t.normalize();
    EXPECT_NEAR(t.x, 1.0f, 1e-6f);
}

TEST(Vec2Test, UnsignedAngleIsInZeroToPi) {
    struct Case {
        Vec2 p, q;
        float expected;
    };
    // Each expected value is atan2(|cross| + 1e-37, dot). For (0, 1) and (1, 0) the cross product
    // is -1 and the dot product 0, which gives the same angle as the swapped pair. The added 1e-37
    // vanishes beside 1 but keeps the first argument above zero when the cross product is zero.
    const std::vector<Case> cases = {
        {{1, 0}, {-1, 0}, test::libAtan2(1e-37f, -1.0f)},      {{1, 0}, {1, 0}, test::libAtan2(1e-37f, 1.0f)},
        {{1, 0}, {0, 1}, test::libAtan2(1.0f + 1e-37f, 0.0f)}, {{0, 1}, {1, 0}, test::libAtan2(1.0f + 1e-37f, 0.0f)},
        {{2, 0}, {-3, -0.0f}, test::libAtan2(1e-37f, -6.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_BITS(Vec2::angle(c.p, c.q), c.expected);
    }
    // Opposite vectors give +pi, never -pi, and identical ones a tiny positive angle.
    EXPECT_BITS(Vec2::angle({1, 0}, {-1, 0}), 3.14159274f);
    // The negative zero matters because atan2 of -0 and a negative number is -pi. A first argument
    // that is strictly positive rules that result out.
    EXPECT_BITS(Vec2::angle({2, 0}, {-3, -0.0f}), 3.14159274f);
    EXPECT_GT(Vec2::angle({1, 0}, {1, 0}), 0.0f);
}

TEST(Vec2Test, SignedAngleSnapsToZero) {
    struct Case {
        Vec2 from, to;
        float expected;
    };
    const float quarter = test::libAtan2(1.0f, 0.0f);
    // Swapping the vectors flips the sign here, unlike in Vec2::angle. In the row marked below
    // FLT_EPSILON the cross product is about 2.86e-6 and the dot product about 25, so the angle is
    // near 1.14e-7, just under the 1.19e-7 limit, and becomes exactly 0.
    const std::vector<Case> cases = {
        {{1, 0}, {0, 1}, quarter},
        {{0, 1}, {1, 0}, -quarter},
        {{1, 1}, {1, 1}, 0.0f},
        {{2, 0}, {5, 0}, 0.0f},                             // parallel, different lengths
        {{0, 0}, {1, 0}, 0.0f},                             // atan2f(0, 0)
        {{3, 4}, {3.0f, 4.000001f}, 0.0f},                  // below FLT_EPSILON
        {{1, 0}, {1, 1e-4f}, test::libAtan2(1e-4f, 1.0f)},  // small, but above it
    };
    for (const Case& c : cases) {
        EXPECT_BITS(c.from.getAngle(c.to), c.expected);
    }
}

TEST(Vec2Test, RotationAboutAPivot) {
    const float angle = 0.7f;
    const float s = test::libSin(angle), c = test::libCos(angle);
    const Vec2 pivot(2, -1);
    const Vec2 start(5, 3);

    Vec2 v = start;
    v.rotate(pivot, angle);
    // The offset from the pivot, (3, 4), is rotated and then moved back by the pivot. The bits are
    // compared, so the order of the terms below is part of the expectation.
    const float dx = start.x - pivot.x, dy = start.y - pivot.y;
    EXPECT_BITS(v.x, dx * c - dy * s + pivot.x);
    EXPECT_BITS(v.y, dy * c + dx * s + pivot.y);

    const Vec2 r = start.rotateByAngle(pivot, angle);
    EXPECT_BITS(r.x, v.x);
    EXPECT_BITS(r.y, v.y);
    EXPECT_BITS(start.x, 5.0f);  // rotateByAngle leaves this unchanged

    // The zero-pivot form uses both old coordinates.
    Vec2 q(1, 0);
    // A quarter turn takes (1, 0) to about (0, 1). If x were overwritten before y was formed, y
    // would come from the new x and end near 0 instead of 1.
    q.rotate(Vec2::ZERO, test::libAtan2(1.0f, 0.0f));
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_BITS(q.y, test::libSin(test::libAtan2(1.0f, 0.0f)));
    // Counter-clockwise.
    EXPECT_GT(q.y, 0.0f);
}

TEST(Vec2Test, EqualityAndClamp) {
    // The tolerance is exclusive: a difference of exactly FLT_EPSILON already counts as unequal,
    // while half of it passes on the next line.
    EXPECT_FALSE(Vec2(1, 1).equals(Vec2(1 + FLT_EPSILON, 1)));
    EXPECT_TRUE(Vec2(0.5f, 1).equals(Vec2(0.5f + FLT_EPSILON / 2, 1)));
    EXPECT_TRUE(Vec2(1, 1).fuzzyEquals(Vec2(1, 1), 0));
    EXPECT_TRUE(Vec2(1, 1).fuzzyEquals(Vec2(1.5f, 0.5f), 0.5f));  // inclusive
    EXPECT_FALSE(Vec2(1, 1).fuzzyEquals(Vec2(1.5f, 0.5f), 0.49f));

    Vec2 v(5, 5);
    v.clamp(Vec2(0, 0), Vec2(-1, 10));  // min above max: max wins
    EXPECT_EQ(v, Vec2(-1, 5));
    Vec2 out;
    Vec2::clamp(Vec2(-3, 20), Vec2(0, 0), Vec2(4, 10), &out);
    EXPECT_EQ(out, Vec2(0, 10));
}

// One row per pair of lines: every line operation checked against it.
struct LineCase {
    std::string name;
    Vec2 a, b, c, d;
    bool intersect;
    // Positions along ab and cd as fractions, so the crossing is a + s * (b - a). With a = (0, 0),
    // b = (1, 0) and s = 3 it is (3, 0), past b, so the lines meet but the segments do not. Both
    // are compared only when intersect is true.
    float s, t;
    // For these checks parallel excludes lines that coincide; those count as overlap, even when
    // the segments on them are disjoint. A line whose two points are equal is neither.
    bool parallel, overlap, segmentIntersect;
    Vec2 point;
};

TEST(Vec2Test, LineFamily) {
    const std::vector<LineCase> cases = {
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f, false, false, true, {1, 1}},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, 0, 0, true, false, false, {0, 0}},
        {"collinear, disjoint", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, 0, 0, false, true, false, {0, 0}},
        {"touching at an end", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, 1.0f, 0.0f, false, false, true, {1, 0}},
        {"lines cross beyond the segments",
         {0, 0},
         {1, 0},
         {3, -1},
         {3, 1},
         true,
         3.0f,
         0.5f,
         false,
         false,
         false,
         {3, 0}},
        {"first line undefined", {5, 5}, {5, 5}, {0, 0}, {1, 1}, false, 0, 0, false, false, false, {0, 0}},
        {"second line undefined", {0, 0}, {1, 1}, {5, 5}, {5, 5}, false, 0, 0, false, false, false, {0, 0}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        float s = -7.0f, t = -7.0f;
        EXPECT_EQ(Vec2::isLineIntersect(c.a, c.b, c.c, c.d, &s, &t), c.intersect);
        if (c.intersect) {
            EXPECT_BITS(s, c.s);
            EXPECT_BITS(t, c.t);
        } else {
            EXPECT_BITS(s, -7.0f);  // outputs untouched on failure
            EXPECT_BITS(t, -7.0f);
        }
        EXPECT_EQ(Vec2::isLineIntersect(c.a, c.b, c.c, c.d), c.intersect);  // outputs optional
        EXPECT_EQ(Vec2::isLineParallel(c.a, c.b, c.c, c.d), c.parallel);
        EXPECT_EQ(Vec2::isLineOverlap(c.a, c.b, c.c, c.d), c.overlap);
        EXPECT_EQ(Vec2::isSegmentIntersect(c.a, c.b, c.c, c.d), c.segmentIntersect);
        // There is no success flag here: lines without a single crossing give (0, 0), which looks
        // the same as a real crossing at the origin.
        const Vec2 p = Vec2::getIntersectPoint(c.a, c.b, c.c, c.d);
        EXPECT_BITS(p.x, c.point.x);
        EXPECT_BITS(p.y, c.point.y);
    }
}

TEST(Vec2Test, SegmentOverlap) {
    struct Case {
        std::string name;
        Vec2 a, b, c, d;
        bool overlap;
        Vec2 start, end;
    };
    // The shared part comes back with its smaller end first, whichever way the inputs run: 2 to 0
    // and 3 to 1 give (1, 0) to (2, 0). Touching ends count as an overlap of zero length.
    const std::vector<Case> cases = {
        {"partial, second to the right", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true, {1, 0}, {2, 0}},
        {"partial, second to the left", {1, 0}, {3, 0}, {0, 0}, {2, 0}, true, {1, 0}, {2, 0}},
        {"second inside first", {0, 0}, {10, 0}, {3, 0}, {4, 0}, true, {3, 0}, {4, 0}},
        {"first inside second", {3, 0}, {4, 0}, {0, 0}, {10, 0}, true, {3, 0}, {4, 0}},
        {"reversed ends", {2, 0}, {0, 0}, {3, 0}, {1, 0}, true, {1, 0}, {2, 0}},
        {"diagonal", {0, 0}, {4, 4}, {2, 2}, {6, 6}, true, {2, 2}, {4, 4}},
        {"touching ends", {0, 0}, {1, 0}, {1, 0}, {2, 0}, true, {1, 0}, {1, 0}},
        {"disjoint on x", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, {9, 9}, {9, 9}},
        {"parallel, not collinear", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {9, 9}, {9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker (9, 9) is also the expected value in the false rows, so a failing call must
        // leave both outputs alone.
        Vec2 s(9, 9), e(9, 9);
        EXPECT_EQ(Vec2::isSegmentOverlap(c.a, c.b, c.c, c.d, &s, &e), c.overlap);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
    }
}

TEST(Vec2Test, ArithmeticHelpers) {
    // (x, y) becomes (-y, x), a quarter turn counter-clockwise.
    EXPECT_EQ(Vec2(3, 4).getPerp(), Vec2(-4, 3));
    EXPECT_EQ(Vec2(1, 2).getMidpoint(Vec2(4, 7)), Vec2(2.5f, 4.5f));
    EXPECT_BITS(Vec2(3, 4).length(), 5.0f);
    EXPECT_BITS(Vec2(1, 1).distance(Vec2(4, 5)), 5.0f);
    EXPECT_BITS(Vec2::dot(Vec2(1, 2), Vec2(3, 4)), 11.0f);
    Vec2 sum, diff;
    Vec2::add(Vec2(1, 2), Vec2(3, 4), &sum);
    Vec2::subtract(Vec2(1, 2), Vec2(3, 4), &diff);
    EXPECT_EQ(sum, Vec2(4, 6));
    EXPECT_EQ(diff, Vec2(-2, -2));
    const float arr[2] = {7, 8};
    EXPECT_EQ(Vec2(arr), Vec2(7, 8));
}

}  // namespace
}  // namespace stage2d
