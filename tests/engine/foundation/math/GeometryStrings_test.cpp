/*
 * Parses points, sizes and rectangles from brace notation and compares them with expected values,
 * most of the cases being malformed text. A string that breaks the format gives an all-zero result
 * and not a partial one, so callers cannot tell it from a real zero.
 */
#include "foundation/math/GeometryStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

TEST(GeometryStringsTest, PointsAndSizes) {
    struct Case {
        std::string text;
        Vec2 expected;
    };
    // One missing number voids the pair: "{1,}" gives (0, 0) and not (1, 0). Text around the
    // braces is ignored, but nested braces are refused.
    const std::vector<Case> cases = {
        {"{1.5,-2}", {1.5f, -2}},
        {"{ 3 , 4 }", {3, 4}},  // spaces are left to the number parser
        {"frame {7,8} trailing", {7, 8}},
        {"{1,2,3}", {0, 0}},
        {"{1,}", {0, 0}},
        {"{,2}", {0, 0}},
        {"{}", {0, 0}},
        {"}1,2{", {0, 0}},
        {"1,2", {0, 0}},
        {"{{1,2}}", {0, 0}},
        {"{a,b}", {0, 0}},
        {"", {0, 0}},
        {"{", {0, 0}},
        {"{1.123456789,2}", {1.1234567f, 2}},  // seven digits after the point
        {"{640,480}", {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(PointFromString(c.text), c.expected);
        // Sizes follow the same rules as points, with x read as width and y as height.
        EXPECT_EQ(SizeFromString(c.text), Size(c.expected.x, c.expected.y));
    }
}

TEST(GeometryStringsTest, Rects) {
    struct Case {
        std::string text;
        Rect expected;
    };
    // The rectangle ends at the third closing brace, so the trailing " {x}" does no harm. Three
    // closing braces are not enough by themselves: each pair also needs its own opening brace and
    // exactly two numbers.
    const std::vector<Case> cases = {
        {"{{1,2},{3,4}}", {1, 2, 3, 4}},
        {"{{1,2},{3,4}", {0, 0, 0, 0}},  // no third closing brace
        {"{{1,2}{3,4}}", {0, 0, 0, 0}},  // no comma between the pairs
        {"{{0,0},{10,20}} {x}", {0, 0, 10, 20}},
        {"{{-1.5, 2}, {3,4.25}}", {-1.5f, 2, 3, 4.25f}},
        {"", {0, 0, 0, 0}},
        {"}}}{{1,2},{3,4}}", {0, 0, 0, 0}},  // closing braces before the opening one
        {"{{1,2},{3,4,5}}", {0, 0, 0, 0}},
        {"{{1,2},3,4}}}", {0, 0, 0, 0}},
        {"{1,2},{3,4}}}", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const Rect r = RectFromString(c.text);
        EXPECT_EQ(r.origin, c.expected.origin);
        EXPECT_EQ(r.size, c.expected.size);
    }
}

}  // namespace
}  // namespace stage2d
