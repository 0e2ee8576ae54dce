#pragma once
// Shared by the sprite suites: textures made from pixels, a captured log and
// the GL fixture with the director's texture cache emptied after each test.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "support/GLContext.h"

namespace stage2d::test {

using Pixel = std::array<uint8_t, 4>;

// An autoreleased RGBA texture of width x height pixels, row 0 at the top.
inline Texture2D* makeTexture(int width, int height, const std::vector<Pixel>& pixels, bool premultiplied = true) {
    std::vector<unsigned char> bytes;
    for (const Pixel& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    auto* image = new Image();
    image->initWithRawData(bytes.data(), static_cast<ssize_t>(bytes.size()), width, height, 8, premultiplied);
    auto* texture = new Texture2D();
    texture->initWithImage(image);
    image->release();
    texture->autorelease();
    return texture;
}

inline Texture2D* makeTexture(int width, int height, bool premultiplied = true) {
    return makeTexture(width, height,
                       std::vector<Pixel>(static_cast<size_t>(width * height), Pixel{255, 255, 255, 255}),
                       premultiplied);
}

// Hands the GL layer the director's projection, which the scene's camera loads
// while it renders (the player's start-up connects the two; tests have no
// start-up), and counts the draws made outside the renderer's batches
// (texture atlases).
struct DirectorProjection : GLEnvironment {
    Mat4 projectionMatrix(std::size_t index) const override {
        return Director::getInstance()->getProjectionMatrix(index);
    }
    void addDrawnBatch(std::size_t) override { ++atlasDraws; }
    int atlasDraws = 0;
};

inline std::vector<std::string>& spriteLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

class SpriteGLTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        GL::invalidateStateCache();
        spriteLogLines().clear();
        setLogRelay([](const char* line) { spriteLogLines().emplace_back(line); });
    }
    void TearDown() override {
        setLogRelay(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::getInstance()->getTextureCache()->removeAllTextures();
    }
    static bool loggedSomething(const std::string& part) {
        for (const std::string& line : spriteLogLines()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

// Draws nodes into a 16 x 16 offscreen target on black, through a scene seen by
// an orthographic camera of its size (the default camera follows the window,
// which these tests do not have), and reads pixels back.
class ScenePixelTest : public SpriteGLTest {
protected:
    static constexpr int kView = 16;

    void SetUp() override {
        SpriteGLTest::SetUp();
        Camera::setDefaultViewport(experimental::Viewport{0, 0, kView, kView});
        setGLEnvironment(&projection);
        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
        target = std::make_unique<OffscreenTarget>(kView, kView);
    }
    void TearDown() override {
        target.reset();
        renderer.reset();
        setGLEnvironment(nullptr);
        SpriteGLTest::TearDown();
    }

    // Clears the target to black and renders `node` as the only child of a
    // fresh scene, which lets it go afterwards.
    void renderOnBlack(Node* node) {
        target->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Scene* scene = Scene::createWithSize(Size(kView, kView));
        scene->getDefaultCamera()->setVisible(false);
        scene->addChild(Camera::createOrthographic(kView, kView, -1, 1));
        scene->addChild(node);
        scene->onEnter();
        scene->render(renderer.get(), Mat4());
        scene->onExit();
        scene->removeChild(node);
    }

    // The centres of the quarters: top-left, top-right, bottom-left, bottom-right.
    static std::array<Pixel, 4> quarterCentres() {
        return {OffscreenTarget::pixel(4, 12), OffscreenTarget::pixel(12, 12), OffscreenTarget::pixel(4, 4),
                OffscreenTarget::pixel(12, 4)};
    }

    DirectorProjection projection;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<OffscreenTarget> target;
};

}  // namespace stage2d::test
