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

// The director's 3D camera for a window of the target's size: the plane z = 0
// at the distance where it nearly fills the window, so a sprite touching an
// edge crosses the side by a fraction of a pixel.
Camera* defaultPerspectiveCamera() {
    const float zEye = kHigh / 1.1566f;
    Camera* camera = Camera::createPerspective(60, float(kWide) / kHigh, 10, zEye + kHigh / 2.0f);
    camera->setPosition3D(Vec3(kWide / 2.0f, kHigh / 2.0f, zEye));
    camera->lookAt(Vec3(kWide / 2.0f, kHigh / 2.0f, 0));
    return camera;
}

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

class SpritesCrossingTheViewEdgesTest : public test::SpriteGLTest, public ::testing::WithParamInterface<Case> {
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

    // Draws the case's scene afresh on a cleared target and reads all of it.
    std::vector<uint8_t> draw(bool clips) {
        renderer->setClipsCrossingTriangles(clips);
        renderer->clearDrawStats();
        target->bind();
        glClearColor(51 / 255.0f, 25 / 255.0f, 77 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        Scene* scene = Scene::createWithSize(Size(kWide, kHigh));
        scene->getDefaultCamera()->setVisible(false);
        scene->addChild(GetParam().camera());
        Node* content = GetParam().scene();
        scene->addChild(content);
        scene->onEnter();
        scene->render(renderer.get(), Mat4());
        scene->onExit();
        scene->removeAllChildren();
        std::vector<uint8_t> pixels(static_cast<size_t>(kWide * kHigh * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWide, kHigh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // How two pictures differ: how many pixels, by how much at most, and where.
    static std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int pixels = 0, largest = 0;
        std::ostringstream where;
        for (int y = 0; y < kHigh; ++y) {
            for (int x = 0; x < kWide; ++x) {
                const size_t at = static_cast<size_t>((y * kWide + x) * 4);
                int delta = 0;
                for (int c = 0; c < 4; ++c) delta = std::max(delta, std::abs(int(a[at + c]) - int(b[at + c])));
                if (delta == 0) continue;
                if (++pixels <= 16) {
                    where << " (" << x << ", " << y << "): " << int(a[at]) << "," << int(a[at + 1]) << ","
                          << int(a[at + 2]) << "," << int(a[at + 3]) << " against " << int(b[at]) << ","
                          << int(b[at + 1]) << "," << int(b[at + 2]) << "," << int(b[at + 3]) << ";";
                }
                largest = std::max(largest, delta);
            }
        }
        std::ostringstream text;
        text << pixels << " pixels differ, by at most " << largest << " in a channel; bottom row first:" << where.str();
        return text.str();
    }

    test::DirectorProjection projection;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<test::OffscreenTarget> target;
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
    const std::vector<uint8_t> background = {51, 25, 77, 255};
    int drawn = 0;
    for (size_t at = 0; at < unclipped.size(); at += 4) {
        drawn += std::equal(background.begin(), background.end(), unclipped.begin() + long(at)) ? 0 : 1;
    }
    EXPECT_GT(drawn, kWide * kHigh / 5);
    EXPECT_TRUE(clipped == unclipped) << difference(clipped, unclipped);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SpritesCrossingTheViewEdgesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stage2d
