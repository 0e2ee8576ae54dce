#include <gtest/gtest.h>

#include <vector>

#include "text/font/DistanceField.h"

using namespace stage2d;

namespace {

int at(const std::vector<unsigned char>& map, int width, int x, int y) {
    return map[static_cast<size_t>(y) * (width + 6) + x];
}

}  // namespace

TEST(DistanceFieldTest, OnePixelGlyphLiesInTheMiddleOfItsBorderedMap) {
    const unsigned char full = 255;
    const std::vector<unsigned char> map = makeDistanceMap(&full, 1, 1);
    ASSERT_EQ(map.size(), 49u);
    EXPECT_GT(at(map, 1, 3, 3), 128);
    for (auto [x, y] : {std::pair{0, 0}, {6, 0}, {0, 6}, {6, 6}}) {
        EXPECT_LT(at(map, 1, x, y), 128) << x << "," << y;
    }
    // The centre is the largest value: the glyph is not shifted.
    for (int v : map) {
        EXPECT_LE(v, at(map, 1, 3, 3));
    }
}

TEST(DistanceFieldTest, FarOutsideIsZeroAndDeepInsideIsFull) {
    // A 20 x 20 image whose left 2 columns are covered: pixels 8 or more away
    // from the covered band are 0, pixels of a 17 x 17 covered block about 8
    // deep are 255.
    const int w = 20;
    std::vector<unsigned char> band(w * w, 0);
    for (int y = 0; y < w; ++y) {
        band[y * w] = band[y * w + 1] = 255;
    }
    const std::vector<unsigned char> bandMap = makeDistanceMap(band.data(), w, w);
    EXPECT_EQ(at(bandMap, w, 3 + 1 + 9, 13), 0);
    EXPECT_GT(at(bandMap, w, 3, 13), 128);

    const int b = 17;
    std::vector<unsigned char> block(b * b, 255);
    const std::vector<unsigned char> blockMap = makeDistanceMap(block.data(), b, b);
    EXPECT_EQ(at(blockMap, b, 3 + 8, 3 + 8), 255);
}

TEST(DistanceFieldTest, HalfCoveredEdgeLiesOnTheMiddleValue) {
    // Columns: covered, half covered, empty. The half-covered column is the
    // edge: its horizontal gradient places the edge through its centre.
    const int w = 9;
    const int h = 9;
    std::vector<unsigned char> image(w * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 4; ++x) {
            image[y * w + x] = 255;
        }
        image[y * w + 4] = 128;
    }
    const std::vector<unsigned char> map = makeDistanceMap(image.data(), w, h);
    EXPECT_NEAR(at(map, w, 3 + 4, 3 + 4), 128, 4);
    EXPECT_GT(at(map, w, 3 + 2, 3 + 4), at(map, w, 3 + 4, 3 + 4));
    EXPECT_LT(at(map, w, 3 + 6, 3 + 4), at(map, w, 3 + 4, 3 + 4));
}

TEST(DistanceFieldTest, EdgeDistanceFollowsTheCoverage) {
    struct Case {
        double gx, gy, a, expected;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.5, 0.0},                               // axis-aligned: 0.5 - a
        {1.0, 0.0, 0.25, 0.25},      {1.0, 1.0, 0.5, 0.0},  // diagonal, middle coverage
        {1.0, 1.0, 0.0, 0.70710678}, {1.0, 1.0, 1.0, -0.70710678},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(edgedf(c.gx, c.gy, c.a), c.expected, 1e-6) << c.gx << " " << c.gy << " " << c.a;
    }
}
