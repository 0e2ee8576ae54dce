#include <png.h>

#include "engine/renderer/image/ImageTestSupport.h"
#include "renderer/image/NinePatchImageParser.h"
#include "renderer/texture/ContentScaleFactor.h"

namespace {

using namespace stage2d;
using namespace image_test;

// An RGBA picture: every pixel transparent except the listed opaque ones.
Bytes rgbaPicture(int width, int height, const std::vector<std::pair<int, int>>& opaque) {
    Bytes out(size_t(width) * height * 4, 0);
    for (auto [x, y] : opaque) {
        unsigned char* p = out.data() + (size_t(y) * width + x) * 4;
        p[3] = 255;
    }
    return out;
}

// The same picture as RGB: markers black, everything else white.
Bytes asRgb(const Bytes& rgba) {
    Bytes out;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned char v = rgba[i + 3] ? 0 : 255;
        out.insert(out.end(), {v, v, v});
    }
    return out;
}

std::vector<std::pair<int, int>> markers(const std::vector<int>& topColumns, const std::vector<int>& leftRows) {
    std::vector<std::pair<int, int>> out;
    for (int x : topColumns) out.push_back({x, 0});
    for (int y : leftRows) out.push_back({0, y});
    return out;
}

struct Insets {
    float x, y, w, h;
};

void expectInsets(const Rect& r, const Insets& e) {
    EXPECT_FLOAT_EQ(r.origin.x, e.x);
    EXPECT_FLOAT_EQ(r.origin.y, e.y);
    EXPECT_FLOAT_EQ(r.size.width, e.w);
    EXPECT_FLOAT_EQ(r.size.height, e.h);
}

TEST(NinePatchImageParser, RunsOfMarkersBecomeInsetsForRgbaAndRgbPictures) {
    struct Case {
        const char* name;
        std::vector<int> top, left;
        Insets expected;
    } cases[] = {
        {"runs inside the frame", {3, 4, 5, 6}, {1, 2, 3}, {3, 1, 4, 3}},
        {"no markers", {}, {}, {0, 0, 0, 0}},
        // A run up to the frame's last pixel has no transparent end inside the
        // frame; past the image counts as transparent, so it ends there.
        {"run to the right edge", {7, 8, 9}, {1}, {7, 1, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rgba = rgbaPicture(10, 6, markers(c.top, c.left));
        ImageHolder image;
        ASSERT_TRUE(image->initWithRawData(rgba.data(), ssize_t(rgba.size()), 10, 6, 8));
        expectInsets(NinePatchImageParser(image.image).parseCapInset(), c.expected);

        // The RGB form of the same picture (3-byte pixels).
        Image::setPNGPremultipliedAlphaEnabled(true);
        ImageHolder rgb;
        ASSERT_TRUE(decode(rgb.image, pngBytes(10, 6, PNG_COLOR_TYPE_RGB, 8, asRgb(rgba))));
        ASSERT_EQ(rgb->getRenderFormat(), PixelFormat::RGB888);
        expectInsets(NinePatchImageParser(rgb.image).parseCapInset(), c.expected);
    }
}

TEST(NinePatchImageParser, RotatedFramesAndContentScale) {
    // Stored rotated: a 4 x 6 frame occupies 6 x 4 pixels; its markers are in
    // the top row and the rightmost column.
    std::vector<std::pair<int, int>> opaque = {{1, 0}, {2, 0}, {5, 1}};
    const Bytes rgba = rgbaPicture(6, 4, opaque);
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(rgba.data(), ssize_t(rgba.size()), 6, 4, 8));
    NinePatchImageParser parser(image.image, Rect(0, 0, 4, 6), true);
    expectInsets(parser.parseCapInset(), {2, 3, 1, 2});

    setContentScaleFactorSource([] { return 2.0f; });
    expectInsets(parser.parseCapInset(), {1, 1.5f, 0.5f, 1});
    setContentScaleFactorSource(nullptr);

    // A frame that claims to reach past the image reads nothing outside it.
    NinePatchImageParser lying(image.image, Rect(4, 2, 100, 100), false);
    lying.parseCapInset();
}

TEST(NinePatchImageParser, NamesEndInDotNinePng) {
    const std::pair<const char*, bool> cases[] = {
        {"button.9.png", true}, {"b.9.png", true},     {"button.9.PNG", false},
        {".9.png", false},      {"button.png", false}, {"", false},
    };
    for (auto [name, expected] : cases) EXPECT_EQ(NinePatchImageParser::isNinePatchImage(name), expected) << name;
}

}  // namespace
