#pragma once
// The render-texture suites draw through the director's renderer (render
// textures queue their commands there) on a 16 x 16 off-screen target, with
// the director's window that size.

#include <memory>

#include "../sprite/SpriteTestSupport.h"
#include "platform/FileUtils.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"

namespace stage2d::test {

class DirectorRendererTest : public SpriteGLTest {
protected:
    static constexpr int kView = 16;

    void SetUp() override {
        SpriteGLTest::SetUp();
        director = Director::getInstance();
        renderer = director->getRenderer();
        static bool buffersMade = false;
        if (!buffersMade) {
            renderer->initGLView();
            buffersMade = true;
        }
        Renderer::setActive(renderer);
        Camera::setDefaultViewport(experimental::Viewport{0, 0, kView, kView});
        setGLEnvironment(&projection);
        director->designResolutionChanged(Size(kView, kView));
        director->setProjection(Director::Projection::_2D);
        target = std::make_unique<OffscreenTarget>(kView, kView);
        glViewport(0, 0, kView, kView);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        renderer->clean();
        director->setContentScaleFactor(1);
        target.reset();
        setGLEnvironment(nullptr);
        SpriteGLTest::TearDown();
    }

    // Renders `node` as the only child of a fresh scene seen by an
    // orthographic camera of the target's size, through the director's renderer.
    void renderScene(Node* node) {
        Scene* scene = Scene::createWithSize(Size(kView, kView));
        scene->getDefaultCamera()->setVisible(false);
        scene->addChild(Camera::createOrthographic(kView, kView, -1, 1));
        scene->addChild(node);
        scene->onEnter();
        scene->render(renderer, Mat4());
        scene->onExit();
        scene->removeChild(node);
    }

    static Pixel imagePixel(const Image* image, int x, int row) {
        const unsigned char* p = image->getData() + (static_cast<size_t>(row) * image->getWidth() + x) * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    }

    DirectorProjection projection;
    Director* director = nullptr;
    Renderer* renderer = nullptr;
    std::unique_ptr<OffscreenTarget> target;
};

}  // namespace stage2d::test
