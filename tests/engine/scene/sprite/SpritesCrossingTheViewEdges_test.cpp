// On a driver that rasterises on the processor the renderer clips the
// triangles that cross the sides of the clip volume itself. The picture must
// be the driver's own: each scene here is drawn with the renderer's clipping
// on and off, and the two pictures must be the same to the byte. The sprites
// show a small texture of distinct texels scaled up and filtered, so that a
// texture coordinate moved by the clipping would change pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ClippingOnAndOffTest.h"
#include "SpriteTestSupport.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {
namespace {

using test::Pixel;

constexpr int kWide = 64;
constexpr int kHigh = 48;

// 4 x 4 texels, no two alike.
Texture2D* patternTexture(bool nearest) {
    std::vector<Pixel> texels;
    for (int i = 0; i < 16; ++i) {
        texels.push_back(Pixel{static_cast<uint8_t>(30 + 60 * (i % 4)), static_cast<uint8_t>(30 + 60 * (i / 4)),
                               static_cast<uint8_t>(250 - 13 * i), 255});
    }
    Texture2D* texture = test::makeTexture(4, 4, texels);
    if (nearest) texture->setAliasTexParameters();
    return texture;
}

Camera* orthographicCamera() { return Camera::createOrthographic(kWide, kHigh, -1024, 1024); }

Camera* defaultPerspectiveCamera() { return test::defaultPerspectiveCamera(kWide, kHigh); }

// Low and to one side: w changes across the plane z = 0.
Camera* tiltedCamera() {
    Camera* camera = Camera::createPerspective(60, float(kWide) / kHigh, 10, 400);
    camera->setPosition3D(Vec3(kWide / 2.0f - 25, kHigh / 2.0f - 35, 30));
    camera->lookAt(Vec3(kWide / 2.0f, kHigh / 2.0f, 0));
    return camera;
}

Sprite* patternSprite(float x, float y, float width, float height, bool nearest = false) {
    Sprite* sprite = Sprite::createWithTexture(patternTexture(nearest));
    sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    sprite->setPosition(x, y);
    sprite->setScale(width / 4, height / 4);
    return sprite;
}

// A sprite of the given size with its lower-left corner at (x, y).
//
// Clipping moves the rounding: a pixel centre on a sprite's edge, or (filtered
// to the nearest texel) on a texel's border, to within about a thousandth of a
// pixel, is a tie that either picture may decide its own way. The unturned
// sprites of the orthographic scenes have their edges and texels' borders on
// pixels' borders.
Sprite* placedSprite(float x, float y, float width, float height, bool nearest = false) {
    return patternSprite(x + width / 2, y + height / 2, width, height, nearest);
}

Node* spritesTouchingEachEdge() {
    Node* root = Node::create();
    root->addChild(placedSprite(0, 14, 20, 20));                 // left
    root->addChild(placedSprite(kWide - 20, 10, 20, 24, true));  // right
    root->addChild(placedSprite(22, kHigh - 14, 24, 14));        // top
    root->addChild(placedSprite(18, 0, 28, 12, true));           // bottom
    return root;
}

Node* backgroundFillingTheWindow() { return placedSprite(0, 0, kWide, kHigh); }

Node* spritesHalfOutsideEachSideAndCorner() {
    Node* root = Node::create();
    const float xs[] = {0, kWide / 2.0f, kWide};
    const float ys[] = {0, kHigh / 2.0f, kHigh};
    int n = 0;
    for (const float x : xs) {
        for (const float y : ys) {
            if (x == kWide / 2.0f && y == kHigh / 2.0f) continue;
            root->addChild(patternSprite(x, y, 16 + float(n % 3) * 4, 12 + float(n % 2) * 8, n % 2 == 1));
            ++n;
        }
    }
    return root;
}

Node* rotatedAcrossACorner() {
    Sprite* sprite = patternSprite(kWide - 6, kHigh - 5, 36, 28);
    sprite->setRotation(37);
    Sprite* other = patternSprite(4, 3, 30, 22, true);
    other->setRotation(-41);
    Node* root = Node::create();
    root->addChild(sprite);
    root->addChild(other);
    return root;
}

Node* scaledOverTheWholeView() {
    Sprite* sprite = patternSprite(kWide / 2.0f + 3, kHigh / 2.0f - 2, 7 * kWide, 5 * kHigh);
    sprite->setRotation(12);
    return sprite;
}

// Blended over an opaque sprite, both crossing.
Node* tintedSemiTransparentCrossing() {
    Node* root = Node::create();
    root->addChild(placedSprite(-10, -6, 40, 32, true));
    Sprite* tinted = patternSprite(6, 20, 34, 26);
    tinted->setColor(Color3B(255, 140, 60));
    tinted->setOpacity(140);
    tinted->setRotation(-20);
    root->addChild(tinted);
    Sprite* faint = patternSprite(kWide - 4, kHigh / 2.0f, 24, 60);
    faint->setOpacity(90);
    root->addChild(faint);
    return root;
}

Node* groundUnderATiltedCamera() {
    Node* root = Node::create();
    root->addChild(placedSprite(-30, -20, 120, 90));
    Sprite* turned = patternSprite(kWide / 2.0f + 10, kHigh / 2.0f + 6, 40, 30, true);
    turned->setRotation(25);
    root->addChild(turned);
    return root;
}

struct Case {
    const char* name;
    Camera* (*camera)();
    Node* (*scene)();
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"PerspectiveSpritesTouchingEachEdge", &defaultPerspectiveCamera, &spritesTouchingEachEdge},
    {"PerspectiveBackgroundFillingTheWindow", &defaultPerspectiveCamera, &backgroundFillingTheWindow},
    {"OrthographicHalfOutsideEachSideAndCorner", &orthographicCamera, &spritesHalfOutsideEachSideAndCorner},
    {"RotatedAcrossCorners", &orthographicCamera, &rotatedAcrossACorner},
    {"ScaledOverTheWholeView", &orthographicCamera, &scaledOverTheWholeView},
    {"PerspectiveScaledOverTheWholeView", &defaultPerspectiveCamera, &scaledOverTheWholeView},
    {"TintedAndSemiTransparentCrossing", &orthographicCamera, &tintedSemiTransparentCrossing},
    {"TiltedCamera", &tiltedCamera, &groundUnderATiltedCamera},
};

class SpritesCrossingTheViewEdgesTest : public test::ClippingOnAndOffTest,
                                        public ::testing::WithParamInterface<Case> {
protected:
    SpritesCrossingTheViewEdgesTest() : ClippingOnAndOffTest(kWide, kHigh) {}

    // Draws the case's scene afresh.
    std::vector<uint8_t> draw(bool clips) { return ClippingOnAndOffTest::draw(clips, GetParam().camera(), GetParam().scene()); }
};

TEST_P(SpritesCrossingTheViewEdgesTest, ThePictureIsTheDriversOwn) {
    const std::vector<uint8_t> clipped = draw(true);
    const ssize_t clippedTriangles = renderer->getClippedTriangles();
    ASSERT_TRUE(test::noGLError());
    const std::vector<uint8_t> unclipped = draw(false);
    EXPECT_EQ(renderer->getClippedTriangles(), 0);
    ASSERT_TRUE(test::noGLError());

    // Not a comparison of two empty pictures, nor of two unclipped ones.
    EXPECT_GT(clippedTriangles, 0);
    EXPECT_GT(drawnPixels(unclipped), kWide * kHigh / 5);
    EXPECT_TRUE(clipped == unclipped) << difference(clipped, unclipped);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SpritesCrossingTheViewEdgesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stage2d
