// A triangle with a corner far outside the view (tens of millions of pixels)
// is clipped by the renderer on a driver that rasterises on the processor.
// The new corners lie on the view's sides; computed from the far corner in
// single precision they would be off by a pixel or more, and the picture would
// lose rows of pixels along the sides and along the diagonal the sprite's two
// triangles share. The driver draws such a sprite whole; the picture must be
// its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ClippingOnAndOffTest.h"
#include "SpriteTestSupport.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {
namespace {

constexpr int kWide = 256;
constexpr int kHigh = 192;

Camera* orthographicCamera() { return Camera::createOrthographic(kWide, kHigh, -1024, 1024); }

Camera* defaultPerspectiveCamera() { return test::defaultPerspectiveCamera(kWide, kHigh); }

// An opaque white sprite with its lower-left corner at (-20, 10), just
// outside the left side, reaching `size` pixels right and up.
Node* hugeSprite(float size) {
    Sprite* sprite = Sprite::createWithTexture(test::makeTexture(1, 1));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(-20, 10);
    sprite->setScale(size);
    return sprite;
}

class HugeSpritesCrossingTheViewEdgesTest : public test::ClippingOnAndOffTest {
protected:
    HugeSpritesCrossingTheViewEdgesTest() : ClippingOnAndOffTest(kWide, kHigh) {}

    std::vector<uint8_t> draw(bool clips, Camera* (*camera)(), float size) {
        return ClippingOnAndOffTest::draw(clips, camera(), hugeSprite(size));
    }
};

// Seen straight on, the sprite covers every pixel from row 10 up.
TEST_F(HugeSpritesCrossingTheViewEdgesTest, OrthographicCoversEveryPixelAboveItsLowerEdge) {
    const std::vector<uint8_t> clipped = draw(true, &orthographicCamera, 1e8f);
    EXPECT_GT(renderer->getClippedTriangles(), 0);
    const std::vector<uint8_t> unclipped = draw(false, &orthographicCamera, 1e8f);
    ASSERT_TRUE(test::noGLError());

    int uncovered = 0;
    std::string first;
    for (int y = 0; y < kHigh; ++y) {
        for (int x = 0; x < kWide; ++x) {
            const bool covered = !isBackground(clipped, x, y);
            // Rows below 10 are the background's; the driver agrees.
            EXPECT_EQ(!isBackground(unclipped, x, y), y >= 10) << x << ", " << y;
            if (y >= 10 && !covered && ++uncovered <= 8) first += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (y < 10) {
                EXPECT_FALSE(covered) << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(uncovered, 0) << "pixels left uncovered with the clipping on:" << first;
    EXPECT_TRUE(clipped == unclipped) << difference(clipped, unclipped);
}

TEST_F(HugeSpritesCrossingTheViewEdgesTest, PerspectiveThePictureIsTheDriversOwn) {
    for (const float size : {1e7f, 3e7f}) {
        const std::vector<uint8_t> clipped = draw(true, &defaultPerspectiveCamera, size);
        EXPECT_GT(renderer->getClippedTriangles(), 0) << size;
        const std::vector<uint8_t> unclipped = draw(false, &defaultPerspectiveCamera, size);
        ASSERT_TRUE(test::noGLError());
        EXPECT_GT(drawnPixels(unclipped), kWide * kHigh / 2) << size;
        EXPECT_TRUE(clipped == unclipped) << "size " << size << ": " << difference(clipped, unclipped);
    }
}

}  // namespace
}  // namespace stage2d
