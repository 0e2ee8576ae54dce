/*
 * Checks the colour types, blend presets, vertex record defaults and the blend interface. Colours
 * exist with byte channels and with float channels, and most of the tests concern what is lost or
 * kept when one form becomes the other. That loss also decides the mixed comparisons, where
 * swapping the operands can change the answer.
 */
#include "foundation/base/Types.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/base/Protocols.h"

namespace stage2d {
namespace {

TEST(Colors, FloatToByteTruncatesAndWrapsWithoutClamping) {
    struct Case {
        float channel;
        uint8_t byte;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {1.5f, 126}, {-0.5f, 129},
                 {2.0f, 254}, {-1.0f, 1},  {0.0f, 0},     {1e20f, 0},  {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        Color4B converted(Color4F(c.channel, 0, 0, c.channel));
        EXPECT_EQ(converted.r, c.byte);
        EXPECT_EQ(converted.a, c.byte);
    }
    EXPECT_EQ(Color4B(Color4F(2, -1, 0, 0)), Color4B(254, 1, 0, 0));
    Color3B fromFloat(Color4F(1, 0.5f, 0.999f, 1));
    EXPECT_EQ(fromFloat, Color3B(255, 127, 254));
}

TEST(Colors, ByteToFloatDividesBy255) {
    Color4F f(Color3B(255, 0, 128), 0.5f);
    EXPECT_EQ(f.r, 1.0f);
    EXPECT_EQ(f.g, 0.0f);
    // Exact float comparison holds because the expected value is the same division; multiplying by
    // a rounded 1/255 could differ in the last bit.
    EXPECT_EQ(f.b, 128.0f / 255.0f);
    EXPECT_EQ(f.a, 0.5f);
    Color4F g(Color4B(51, 0, 0, 255));
    EXPECT_EQ(g.r, 51.0f / 255.0f);
    EXPECT_EQ(Color4B(Color3B(1, 2, 3), 4), Color4B(1, 2, 3, 4));
    EXPECT_EQ(Color3B(Color4B(1, 2, 3, 4)), Color3B(1, 2, 3));
}

// What matters is the form in which the operands meet. With 4F left of 3B the floats become bytes,
// so 0.5 matches 127; with 3B on the left the bytes become floats, and 127/255 is not 0.5. Between
// 4B and 4F it is the other way round: orange matches with 4B on the left and not with 4F there.
// Alpha counts against a 3B too, which stands for an opaque colour.
TEST(Colors, MixedEqualityDependsOnTheLeftOperand) {
    struct Case {
        const char* name;
        bool actual;
        bool expected;
    } cases[] = {
        {"3B white == 4B white", Color3B::WHITE == Color4B::WHITE, true},
        {"3B white == 4B alpha 254", Color3B::WHITE == Color4B(255, 255, 255, 254), false},
        {"4B white == 3B white", Color4B::WHITE == Color3B::WHITE, true},
        {"4F orange == 3B orange", Color4F::ORANGE == Color3B::ORANGE, true},
        {"3B orange == 4F orange", Color3B::ORANGE == Color4F::ORANGE, false},
        {"4F gray == 3B gray", Color4F::GRAY == Color3B::GRAY, false},
        {"3B 127 == 4F 0.5", Color3B(127, 127, 127) == Color4F(0.5f, 0.5f, 0.5f, 1), false},
        {"4F 0.5 == 3B 127", Color4F(0.5f, 0.5f, 0.5f, 1) == Color3B(127, 127, 127), true},
        {"4F alpha 0.5 == 3B", Color4F(1, 1, 1, 0.5f) == Color3B::WHITE, false},
        {"4B == 4F orange", Color4B::ORANGE == Color4F::ORANGE, true},
        {"4F orange == 4B orange", Color4F::ORANGE == Color4B::ORANGE, false},
        {"4F white == 4B white", Color4F::WHITE == Color4B::WHITE, true},
        {"4F NaN == itself", Color4F(NAN, 0, 0, 1) == Color4F(NAN, 0, 0, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
    // Every != is the negation of ==.
    EXPECT_TRUE(Color3B::ORANGE != Color4F::ORANGE);
    EXPECT_FALSE(Color4F::ORANGE != Color3B::ORANGE);
}

TEST(Colors, NamedConstants) {
    EXPECT_EQ(Color3B::ORANGE, Color3B(255, 127, 0));
    EXPECT_EQ(Color4B::BLACK, Color4B(0, 0, 0, 255));
    EXPECT_EQ(Color4F::GRAY, Color4F(0.65f, 0.65f, 0.65f, 1));
    EXPECT_EQ(Color4F(), Color4F(0, 0, 0, 0));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(BlendFunc::DISABLE, (BlendFunc{1, 0}));
    EXPECT_EQ(BlendFunc::ALPHA_PREMULTIPLIED, (BlendFunc{1, 0x0303}));
    EXPECT_EQ(BlendFunc::ALPHA_NON_PREMULTIPLIED, (BlendFunc{0x0302, 0x0303}));
    EXPECT_EQ(BlendFunc::ADDITIVE, (BlendFunc{0x0302, 1}));
    EXPECT_TRUE(EMPTY_STRING.empty());
}

TEST(VertexRecords, QuadDefaultsToZero) {
    // Declared without an initializer on purpose: the zeros must come from the type's own default
    // construction. The byte walk below covers the whole record, including any padding.
    V3F_C4B_T2F_Quad quad;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&quad);
    for (std::size_t i = 0; i < sizeof(quad); ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

class BlendHolder : public BlendProtocol {
public:
    void setBlendFunc(const BlendFunc& blendFunc) override { _blend = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blend; }

private:
    // Starts at a value other than the one the test sets, so a setter that did nothing would be
    // noticed.
    BlendFunc _blend = BlendFunc::DISABLE;
};

TEST(BlendProtocol, HoldsTheChosenBlend) {
    BlendHolder holder;
    // Calls go through the base reference, so the overrides are reached by virtual dispatch, as
    // callers that know only the interface would reach them.
    BlendProtocol& protocol = holder;
    protocol.setBlendFunc(BlendFunc::ADDITIVE);
    EXPECT_EQ(protocol.getBlendFunc(), BlendFunc::ADDITIVE);
}

}  // namespace
}  // namespace stage2d
