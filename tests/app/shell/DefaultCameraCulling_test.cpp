// Under the program's connections the renderer culls through the running
// scene's default camera, taking its view-projection afresh for each pass: a
// camera that moves decides what a still sprite shows, frame after frame.

#include <gtest/gtest.h>

#include "app/connections/EngineConnections.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"
#include "support/DesignView.h"
#include "support/GLContext.h"

namespace stage2d {
namespace {

class DefaultCameraCullingTest : public test::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        GL::invalidateStateCache();
        connectEngineBeforeDirector();
        view = new test::DesignView();
        director = Director::getInstance();
        director->setOpenGLView(view);
        connectEngineToDirector();
        scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
    }
    void TearDown() override {
        disconnectEngine();
        director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        view->release();
    }

    // The vertices the renderer drew in one frame of the director.
    ssize_t drawnVertices() {
        director->drawScene();
        return director->getRenderer()->getDrawnVertices();
    }

    test::DesignView* view = nullptr;
    Director* director = nullptr;
    Scene* scene = nullptr;
};

TEST_F(DefaultCameraCullingTest, AStillSpriteIsDrawnOrCulledWhereverTheDefaultCameraMoves) {
    Camera* camera = scene->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    const Vec2 centre(test::DesignView::kWidth / 2, test::DesignView::kHeight / 2);
    ASSERT_EQ(camera->getPosition(), centre);
    const ssize_t empty = drawnVertices();
    Sprite* sprite = Sprite::create();
    sprite->setTextureRect(Rect(0, 0, 40, 40));
    sprite->setPosition(centre);
    scene->addChild(sprite);

    // Frame after frame on the same sprite and camera: where the camera is
    // (from the centre of the view), where the sprite is, whether it shows.
    struct Step {
        const char* what;
        Vec2 camera;
        Vec2 sprite;
        bool drawn;
    };
    const Step steps[] = {
        {"both at the centre", {0, 0}, {0, 0}, true},
        {"the camera moved right, away from it", {2000, 0}, {0, 0}, false},
        {"nothing moved since", {2000, 0}, {0, 0}, false},
        {"the sprite moved to the camera", {2000, 0}, {2000, 0}, true},
        {"the camera moved a little, still on it", {2100, 50}, {2000, 0}, true},
        {"the camera went down, away from it", {2000, -1500}, {2000, 0}, false},
        {"the camera came back to it", {2000, 0}, {2000, 0}, true},
        {"nothing moved since", {2000, 0}, {2000, 0}, true},
        {"the camera went back to the centre", {0, 0}, {2000, 0}, false},
        {"the sprite followed", {0, 0}, {0, 0}, true},
    };
    for (const Step& s : steps) {
        camera->setPosition(centre + s.camera);
        sprite->setPosition(centre + s.sprite);
        EXPECT_EQ(drawnVertices() - empty, s.drawn ? 6 : 0) << s.what;
    }
}

}  // namespace
}  // namespace stage2d
