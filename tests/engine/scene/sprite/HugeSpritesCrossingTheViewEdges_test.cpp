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

#include "SpriteTestSupport.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {
namespace {

constexpr int kWide = 256;
constexpr int kHigh = 192;
const test::Pixel kBackground{51, 25, 77, 255};

Camera* orthographicCamera() { return Camera::createOrthographic(kWide, kHigh, -1024, 1024); }

// The director's 3D camera for a window of the target's size.
Camera* defaultPerspectiveCamera() {
    const float zEye = kHigh / 1.1566f;
    Camera* camera = Camera::createPerspective(60, float(kWide) / kHigh, 10, zEye + kHigh / 2.0f);
    camera->setPosition3D(Vec3(kWide / 2.0f, kHigh / 2.0f, zEye));
    camera->lookAt(Vec3(kWide / 2.0f, kHigh / 2.0f, 0));
    return camera;
}

// An opaque white sprite with its lower-left corner at (-20, 10), just
// outside the left side, reaching `size` pixels right and up.
Node* hugeSprite(float size) {
    Sprite* sprite = Sprite::createWithTexture(test::makeTexture(1, 1));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(-20, 10);
    sprite->setScale(size);
    return sprite;
}

class HugeSpritesCrossingTheViewEdgesTest : public test::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        Camera::setDefaultViewport(experimental::Viewport{0, 0, kWide, kHigh});
        setGLEnvironment(&projection);
        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
        target = std::make_unique<test::OffscreenTarget>(kWide, kHigh);
    }
    void TearDown() override {
        renderer->clean();
        target.reset();
        renderer.reset();
        setGLEnvironment(nullptr);
        SpriteGLTest::TearDown();
    }

    std::vector<uint8_t> draw(bool clips, Camera* (*camera)(), float size) {
        renderer->setClipsCrossingTriangles(clips);
        renderer->clearDrawStats();
        target->bind();
        glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        Scene* scene = Scene::createWithSize(Size(kWide, kHigh));
        scene->getDefaultCamera()->setVisible(false);
        scene->addChild(camera());
        scene->addChild(hugeSprite(size));
        scene->onEnter();
        scene->render(renderer.get(), Mat4());
        scene->onExit();
        scene->removeAllChildren();
        std::vector<uint8_t> pixels(static_cast<size_t>(kWide * kHigh * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWide, kHigh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static bool isBackground(const std::vector<uint8_t>& picture, int x, int y) {
        const auto at = static_cast<size_t>((y * kWide + x) * 4);
        return std::equal(kBackground.begin(), kBackground.end(), picture.begin() + static_cast<long>(at));
    }

    // How many pixels differ, and the first few of them (bottom row first).
    static std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int pixels = 0;
        std::string where;
        for (int y = 0; y < kHigh; ++y) {
            for (int x = 0; x < kWide; ++x) {
                const auto at = static_cast<size_t>((y * kWide + x) * 4);
                if (std::equal(a.begin() + static_cast<long>(at), a.begin() + static_cast<long>(at) + 4,
                               b.begin() + static_cast<long>(at))) {
                    continue;
                }
                if (++pixels <= 8) where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
        return std::to_string(pixels) + " pixels differ:" + where;
    }

    test::DirectorProjection projection;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<test::OffscreenTarget> target;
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
        int drawn = 0;
        for (int y = 0; y < kHigh; ++y) {
            for (int x = 0; x < kWide; ++x) drawn += isBackground(unclipped, x, y) ? 0 : 1;
        }
        EXPECT_GT(drawn, kWide * kHigh / 2) << size;
        EXPECT_TRUE(clipped == unclipped) << "size " << size << ": " << difference(clipped, unclipped);
    }
}

}  // namespace
}  // namespace stage2d
