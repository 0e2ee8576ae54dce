/*
 * Checks the 2D value types and the free functions over affine transforms, from sizes and rects up
 * to conversion into 4x4 matrices. Many expectations compare bit patterns through EXPECT_BITS, so
 * rounding order and the sign of zero are part of the tested behaviour; elsewhere plain equality
 * or a tolerance is enough. Several tests walk a local table of cases. The tests share only the
 * two stateless expectBits overloads, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/math/MathTestUtil.h"
#include "foundation/math/Geometry.h"
#include "foundation/math/Quaternion.h"

namespace stage2d {
namespace {

// Plain values: any byte copy is a valid copy.
static_assert(std::is_trivially_copyable_v<Vec2> && std::is_trivially_copyable_v<Vec3> &&
              std::is_trivially_copyable_v<Vec4> && std::is_trivially_copyable_v<Mat4> &&
              std::is_trivially_copyable_v<Quaternion> && std::is_trivially_copyable_v<Size> &&
              std::is_trivially_copyable_v<Rect> && std::is_trivially_copyable_v<AffineTransform>);
static_assert(Rect::ZERO.size.width == 0.0f && Size::ZERO.height == 0.0f);
static_assert(AffineTransform::IDENTITY.a == 1.0f && AffineTransform::IDENTITY.d == 1.0f);
// Rules out padding and extra members: a rect is exactly four floats and an affine transform
// exactly six.
static_assert(sizeof(Rect) == 4 * sizeof(float) && sizeof(AffineTransform) == 6 * sizeof(float));

void expectBits(const Rect& r, float x, float y, float w, float h) {
    EXPECT_BITS(r.origin.x, x);
    EXPECT_BITS(r.origin.y, y);
    EXPECT_BITS(r.size.width, w);
    EXPECT_BITS(r.size.height, h);
}

void expectBits(const AffineTransform& t, const AffineTransform& want) {
    EXPECT_BITS(t.a, want.a);
    EXPECT_BITS(t.b, want.b);
    EXPECT_BITS(t.c, want.c);
    EXPECT_BITS(t.d, want.d);
    EXPECT_BITS(t.tx, want.tx);
    EXPECT_BITS(t.ty, want.ty);
}

TEST(SizeTest, EqualsIsStrictWithinEpsilon) {
    // 1 + 2^-23 is the next float after 1, so the difference equals the float epsilon exactly and
    // a strict comparison rejects it. The next line starts from 0.5, where floats lie 2^-24 apart,
    // to get a difference of half an epsilon, which is accepted.
    EXPECT_FALSE(Size(1, 1).equals(Size(1 + 0x1p-23f, 1)));
    EXPECT_TRUE(Size(0.5f, 1).equals(Size(0.5f + 0x1p-24f, 1)));
    EXPECT_TRUE(Size(2, 3).equals(Size(2, 3)));
    Size s(Vec2(4, 5));
    EXPECT_EQ(s, Size(4, 5));
    s = Vec2(6, 7);
    EXPECT_EQ(s, Size(6, 7));
    EXPECT_EQ(s * 2, Size(12, 14));
    EXPECT_EQ(s / 2, Size(3, 3.5f));
    EXPECT_EQ(s + Size(1, 1) - Size(2, 2), Size(5, 6));
}

TEST(RectTest, EdgesAndContainment) {
    const Rect r(0, 0, 10, 10);
    struct Case {
        Vec2 p;
        bool inside;
    };
    // Minimum and maximum edges both belong to the rect, so (10, 10) is inside while 0.001 beyond
    // an edge is outside.
    const std::vector<Case> cases = {
        {{0, 0}, true},        {{10, 10}, true},      {{10, 0}, true},       {{5, 5}, true},
        {{10.001f, 5}, false}, {{-0.001f, 5}, false}, {{5, 10.001f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    // A negative size contains nothing.
    EXPECT_FALSE(Rect(10, 10, -5, -5).containsPoint(Vec2(7, 7)));

    const Rect e(2, 4, 6, 8);
    EXPECT_BITS(e.getMinX(), 2.0f);
    EXPECT_BITS(e.getMidX(), 5.0f);
    EXPECT_BITS(e.getMaxX(), 8.0f);
    EXPECT_BITS(e.getMinY(), 4.0f);
    EXPECT_BITS(e.getMidY(), 8.0f);
    EXPECT_BITS(e.getMaxY(), 12.0f);
    EXPECT_TRUE(e.equals(Rect(Vec2(2, 4), Size(6, 8))));
    // Floats just above 8 are 2^-20 apart, so 8 + 1e-6f really is a different value, one step up;
    // a much smaller offset would round back to 8.
    EXPECT_FALSE(e.equals(Rect(2, 4, 6, 8 + 1e-6f)));
}

TEST(RectTest, IntersectsRectAndCircle) {
    const Rect r(0, 0, 10, 10);
    struct RectCase {
        Rect other;
        bool hit;
    };
    const std::vector<RectCase> rects = {
        {{10, 10, 5, 5}, true},                             // touching corner
        {{10.5f, 0, 5, 5}, false}, {{-5, -5, 5, 5}, true},  // touching the other corner
        {{2, 2, 1, 1}, true},                               // inside
        {{-1, -1, 20, 20}, true},                           // around
        {{0, 10.5f, 5, 5}, false},
    };
    for (const RectCase& c : rects) {
        EXPECT_EQ(r.intersectsRect(c.other), c.hit);
        EXPECT_EQ(c.other.intersectsRect(r), c.hit);
    }

    struct CircleCase {
        Vec2 centre;
        float radius;
        bool hit;
    };
    // Touching counts as a hit: for the centre (5, 12) the nearest point of the rect is (5, 10),
    // exactly one radius of 2 away.
    const std::vector<CircleCase> circles = {
        {{12, 12}, 2.9f, true},                           // corner test: 8 <= 8.41
        {{12, 12}, 2.8f, false},                          // 8 > 7.84
        {{5, 12}, 2.0f, true},                            // above an edge, touching
        {{5, 12.5f}, 2.0f, false}, {{5, 5}, 0.1f, true},  // inside
        {{-3, 5}, 3.0f, true},                            // left edge
    };
    for (const CircleCase& c : circles) {
        EXPECT_EQ(r.intersectsCircle(c.centre, c.radius), c.hit)
            << c.centre.x << "," << c.centre.y << " r=" << c.radius;
    }
}

TEST(RectTest, MergeAndUnion) {
    struct Case {
        std::string name;
        Rect a, b;
        Rect merged, united;
    };
    // In the first case a starts at 10 and its computed maximum is 10 - 5 = 5. merge uses these as
    // they are, giving min(10, 0) = 0 and max(5, 1) = 5. The union first orders a into 5..10 and
    // so reaches 10.
    const std::vector<Case> cases = {
        {"negative size: union orders it, merge does not",
         {10, 10, -5, -5},
         {0, 0, 1, 1},
         {0, 0, 5, 5},
         {0, 0, 10, 10}},
        {"disjoint", {0, 0, 1, 1}, {5, 6, 2, 2}, {0, 0, 7, 8}, {0, 0, 7, 8}},
        {"nested", {0, 0, 10, 10}, {2, 2, 1, 1}, {0, 0, 10, 10}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect m = c.a;
        m.merge(c.b);
        expectBits(m, c.merged.origin.x, c.merged.origin.y, c.merged.size.width, c.merged.size.height);
        const Rect u = c.a.unionWithRect(c.b);
        expectBits(u, c.united.origin.x, c.united.origin.y, c.united.size.width, c.united.size.height);
    }
}

TEST(AffineTransformTest, PointsAreMappedInDouble) {
    struct Case {
        std::string name;
        AffineTransform t;
        Vec2 point;
        Vec2 expected;
    };
    const float big = 16777216.0f;  // 2^24
    // Just below 2^24 doubles are 2^-29 apart, and tiny is more than half of that. So -2^24 + tiny
    // rounds to a neighbour of -2^24, which is what makes a wrong order of additions visible.
    const float tiny = 0x1.4p-30f;  // under half a double ulp of 2^24
    const std::vector<Case> cases = {
        // Single-precision sums would give 16777216.
        {"sum rounded to float once", {1, 0, 1, 1, 1, 0}, {big, 1}, {16777218.0f, 1}},
        // (big + tiny) rounds to big in double, then the translation cancels it;
        // adding the translation to tiny first would leave 2^-29.
        {"translation added last, x", {1, 0, 1, 0, -big, 0}, {big, tiny}, {0, 0}},
        {"translation added last, y", {0, 1, 0, 1, 0, -big}, {tiny, big}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 p = PointApplyAffineTransform(c.point, c.t);
        EXPECT_BITS(p.x, c.expected.x);
        EXPECT_BITS(p.y, c.expected.y);
    }
    const Size s = SizeApplyAffineTransform(Size(16777216, 1), AffineTransformMake(1, 0, 1, 1, 0, 0));
    EXPECT_BITS(s.width, 16777216.0f);  // 16777217 rounds to even once
    // The exact width is 16777219, halfway between the floats 16777218 and 16777220; the tie goes
    // to the one with the even mantissa.
    const Size s3 = SizeApplyAffineTransform(Size(16777216, 3), AffineTransformMake(1, 0, 1, 1, 0, 0));
    EXPECT_BITS(s3.width, 16777220.0f);
    EXPECT_BITS(s3.height, 3.0f);
}

TEST(AffineTransformTest, InvertConcatAndBuilders) {
    // The determinant is 2 * 4 = 8, so the diagonal becomes 4/8 and 2/8 and the translation -6/2
    // and -8/4. The off-diagonal zeros are expected as -0 because inversion negates them.
    expectBits(AffineTransformInvert(AffineTransform{2, 0, 0, 4, 6, 8}),
               AffineTransform{0.5f, -0.0f, -0.0f, 0.25f, -3, -2});

    const AffineTransform move = AffineTransformTranslate(AffineTransform::IDENTITY, 1, 0);
    const AffineTransform twice = AffineTransformScale(AffineTransform::IDENTITY, 2, 2);
    // t1 followed by t2.
    EXPECT_EQ(PointApplyAffineTransform(Vec2(0, 0), AffineTransformConcat(move, twice)), Vec2(2, 0));
    EXPECT_EQ(PointApplyAffineTransform(Vec2(0, 0), AffineTransformConcat(twice, move)), Vec2(1, 0));

    // Translation happens in the transform's own frame.
    expectBits(AffineTransformTranslate(AffineTransform{2, 0, 0, 3, 1, 1}, 1, 1), AffineTransform{2, 0, 0, 3, 3, 4});
    // The x factor scales a and b, the y factor c and d: (1, 2) * 2 = (2, 4) and (3, 4) * 3 = (9,
    // 12). The translation stays as it was.
    expectBits(AffineTransformScale(AffineTransform{1, 2, 3, 4, 5, 6}, 2, 3), AffineTransform{2, 4, 9, 12, 5, 6});
    const float angle = 0.4f;
    const float s = test::libSin(angle), co = test::libCos(angle);
    const AffineTransform t{1, 2, 3, 4, 5, 6};
    // The rotation acts before t, so the new axes are mixes of t's own axes and tx, ty do not
    // change. Sine and cosine come from run-time calls so that the last bit can match.
    expectBits(AffineTransformRotate(t, angle),
               AffineTransform{1 * co + 3 * s, 2 * co + 4 * s, 3 * co - 1 * s, 4 * co - 2 * s, 5, 6});

    EXPECT_TRUE(AffineTransformEqualToTransform(AffineTransformMakeIdentity(), AffineTransform::IDENTITY));
    EXPECT_FALSE(AffineTransformEqualToTransform(t, AffineTransform{1, 2, 3, 4, 5, 6.5f}));
    // Inverse composed with the transform is the identity.
    const AffineTransform round = AffineTransformConcat(t, AffineTransformInvert(t));
    EXPECT_NEAR(round.a, 1, 1e-6);
    EXPECT_NEAR(round.b, 0, 1e-6);
    EXPECT_NEAR(round.tx, 0, 1e-5);
}

TEST(AffineTransformTest, RectsAndMatrices) {
    // Rotation by a quarter turn: the box of the four corners.
    const AffineTransform quarter{0, 1, -1, 0, 10, 0};
    // The transform maps (x, y) to (10 - y, x). Here y spans 2..6 and x spans 1..4, so the box
    // covers 4..8 by 1..4, with width and height exchanged.
    const Rect r = RectApplyAffineTransform(Rect(1, 2, 3, 4), quarter);
    expectBits(r, 10 - 6, 1, 4, 3);

    float m[16];
    // The filler shows that CGAffineToGL writes the constant zeros and ones too, not just the six
    // affine values.
    for (float& f : m) f = 9;
    const AffineTransform t{1, 2, 3, 4, 5, 6};
    CGAffineToGL(t, m);
    const float want[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_BITS(m[i], want[i]);
    AffineTransform back{};
    GLToCGAffine(m, &back);
    expectBits(back, t);

    // The matrix forms agree with the affine ones where single precision is exact.
    Mat4 mat;
    CGAffineToGL(t, mat.m);
    EXPECT_EQ(PointApplyTransform(Vec2(2, 3), mat), PointApplyAffineTransform(Vec2(2, 3), t));
    const Rect viaMat = RectApplyTransform(Rect(1, 2, 3, 4), mat);
    const Rect viaAffine = RectApplyAffineTransform(Rect(1, 2, 3, 4), t);
    EXPECT_TRUE(viaMat.equals(viaAffine));

    Mat4 a, b;
    Mat4::createTranslation(1, 2, 3, &a);
    Mat4::createScale(2, 2, 2, &b);
    // This order is the reverse of AffineTransformConcat: b acts first, then a. The offset
    // therefore stays 1, whereas AffineTransformConcat(move, twice) above doubles it to 2.
    const Mat4 c = TransformConcat(a, b);
    EXPECT_BITS(c.m[0], 2.0f);
    EXPECT_BITS(c.m[12], 1.0f);
}

}  // namespace
}  // namespace stage2d
