#include <png.h>

#include <cmath>
#include <string>

#include "engine/renderer/image/ImageTestSupport.h"
#include "foundation/base/Log.h"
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

std::string g_logged;

// Sheets give frames any float: positions near 2^31 (no signed overflow), and
// sizes far beyond the image (the scan stops at the image's edge instead of
// walking the declared size, which took minutes for a sheet of such frames).
// A frame whose origin is not in the image has no insets and says so.
TEST(NinePatchImageParser, FramesFarOutsideOrLargerThanTheImage) {
    const Bytes rgba = rgbaPicture(10, 6, markers({3, 4, 5}, {1, 2}));
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(rgba.data(), ssize_t(rgba.size()), 10, 6, 8));
    const float huge = 2147483520.0f;  // the last float below 2^31
    struct Case {
        const char* name;
        Rect frame;
        bool rotated;
        Insets expected;
        bool logged;
    } cases[] = {
        {"declared 2^31 wide and high", Rect(0, 0, huge, huge), false, {3, 1, 3, 2}, false},
        {"declared beyond any integer", Rect(0, 0, 1e30f, 1e30f), false, {3, 1, 3, 2}, false},
        {"origin near 2^31", Rect(huge, 0, 100, 100), false, {0, 0, 0, 0}, true},
        {"origin near 2^31, rotated", Rect(0, huge, huge, 100), true, {0, 0, 0, 0}, true},
        {"origin before the image", Rect(-huge, -4, huge, 100), false, {0, 0, 0, 0}, true},
        {"origin not a number", Rect(std::nanf(""), 0, 10, 6), false, {0, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_logged.clear();
        setLogRelay([](const char* line) { g_logged += line; });
        const Rect insets = NinePatchImageParser(image.image, c.frame, c.rotated).parseCapInset();
        setLogRelay(nullptr);
        expectInsets(insets, c.expected);
        EXPECT_EQ(g_logged.find("lies outside the 10 x 6 image") != std::string::npos, c.logged) << g_logged;
    }
}

TEST(NinePatchImageParser, NamesEndInDotNinePng) {
    const std::pair<const char*, bool> cases[] = {
        {"button.9.png", true}, {"b.9.png", true},     {"button.9.PNG", false},
        {".9.png", false},      {"button.png", false}, {"", false},
    };
    for (auto [name, expected] : cases) EXPECT_EQ(NinePatchImageParser::isNinePatchImage(name), expected) << name;
}

}  // namespace
