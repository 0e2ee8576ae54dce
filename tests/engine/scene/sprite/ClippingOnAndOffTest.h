#pragma once
// Scenes drawn through a renderer of their own on an off-screen target with
// depth and stencil (so that llvmpipe clips), once with the renderer clipping
// the triangles that cross the view's sides itself and once without, each
// picture read whole: the suites of sprites crossing the view's edges compare
// the two.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"

namespace stage2d::test {

// The director's 3D camera for a window of `wide` x `high`: the plane z = 0 at
// the distance where it nearly fills the window, so a sprite touching an edge
// crosses the side by a fraction of a pixel.
inline Camera* defaultPerspectiveCamera(int wide, int high) {
    const float zEye = high / 1.1566f;
    Camera* camera = Camera::createPerspective(60, float(wide) / high, 10, zEye + high / 2.0f);
    camera->setPosition3D(Vec3(wide / 2.0f, high / 2.0f, zEye));
    camera->lookAt(Vec3(wide / 2.0f, high / 2.0f, 0));
    return camera;
}

class ClippingOnAndOffTest : public SpriteGLTest {
protected:
    ClippingOnAndOffTest(int wide, int high) : wide(wide), high(high) {}

    void SetUp() override {
        SpriteGLTest::SetUp();
        Camera::setDefaultViewport(experimental::Viewport{0, 0, static_cast<float>(wide), static_cast<float>(high)});
        setGLEnvironment(&projection);
        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
        target = std::make_unique<OffscreenTarget>(wide, high);
    }
    void TearDown() override {
        renderer->clean();
        target.reset();
        renderer.reset();
        setGLEnvironment(nullptr);
        SpriteGLTest::TearDown();
    }

    // Draws `content`, seen by `camera` alone, on the target cleared to the
    // background colour, and reads all of it (rows bottom first).
    std::vector<uint8_t> draw(bool clips, Camera* camera, Node* content) {
        renderer->setClipsCrossingTriangles(clips);
        renderer->clearDrawStats();
        target->bind();
        glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        Scene* scene = Scene::createWithSize(Size(wide, high));
        scene->getDefaultCamera()->setVisible(false);
        scene->addChild(camera);
        scene->addChild(content);
        scene->onEnter();
        scene->render(renderer.get(), Mat4());
        scene->onExit();
        scene->removeAllChildren();
        std::vector<uint8_t> pixels(static_cast<size_t>(wide * high * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, wide, high, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    bool isBackground(const std::vector<uint8_t>& picture, int x, int y) const {
        const auto at = static_cast<long>((y * wide + x) * 4);
        return std::equal(kBackground.begin(), kBackground.end(), picture.begin() + at);
    }

    int drawnPixels(const std::vector<uint8_t>& picture) const {
        int drawn = 0;
        for (int y = 0; y < high; ++y) {
            for (int x = 0; x < wide; ++x) drawn += isBackground(picture, x, y) ? 0 : 1;
        }
        return drawn;
    }

    // How two pictures differ: how many pixels, by how much at most, and where.
    std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        int pixels = 0, largest = 0;
        std::ostringstream where;
        for (int y = 0; y < high; ++y) {
            for (int x = 0; x < wide; ++x) {
                const size_t at = static_cast<size_t>((y * wide + x) * 4);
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

    static constexpr Pixel kBackground{51, 25, 77, 255};
    const int wide;
    const int high;
    DirectorProjection projection;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<OffscreenTarget> target;
};

}  // namespace stage2d::test
