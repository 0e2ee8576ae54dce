#pragma once
// Suites of nodes that queue commands on the director's renderer (render
// textures, clipping) draw through it on a 16 x 16 off-screen target, with the
// director's window that size and the GL layer's matrix stacks the director's.

#include <memory>

#include "platform/FileUtils.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "sprite/SpriteTestSupport.h"

namespace stage2d::test {

// The GL layer pushes and pops the director's stacks (the stencil's
// full-screen quad), as the player's start-up connects them.
struct DirectorStacks : DirectorProjection {
    static Director::MatrixStackType stackOf(MatrixStack stack) {
        return stack == MatrixStack::Projection ? Director::MatrixStackType::MATRIX_STACK_PROJECTION
                                                : Director::MatrixStackType::MATRIX_STACK_MODELVIEW;
    }
    void pushIdentity(MatrixStack stack) override {
        Director::getInstance()->pushMatrix(stackOf(stack));
        Director::getInstance()->loadIdentityMatrix(stackOf(stack));
    }
    void popMatrix(MatrixStack stack) override { Director::getInstance()->popMatrix(stackOf(stack)); }
};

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
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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

    DirectorStacks projection;
    Director* director = nullptr;
    Renderer* renderer = nullptr;
    std::unique_ptr<OffscreenTarget> target;
};

}  // namespace stage2d::test
