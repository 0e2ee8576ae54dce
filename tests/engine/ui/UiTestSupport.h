#pragma once
// Shared by the widget suites: a director running a scene over a 960 x 640
// view on the test's GL context, with touches fed through the view as the
// window's input would feed them (GL coordinates in, y flipped for the view).

#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "support/DesignView.h"
#include "support/GLContext.h"
#include "ui/widget/Widget.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stage2d::test {

using UiDesignView = DesignView;

class UiSceneTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        GL::invalidateStateCache();
        view = new UiDesignView();
        director = Director::getInstance();
        director->setOpenGLView(view);
        director->getEventDispatcher()->setEnabled(true);
        scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
        ASSERT_TRUE(scene->isRunning());
    }
    void TearDown() override {
        ui::Widget::enableDpadNavigation(false);
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (Director::hasInstance()) Director::getInstance()->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        view->release();
    }

    // One touch (id 1) through the view, at a point in GL coordinates.
    void touchBegin(float x, float y) { feed(&GLView::handleTouchesBegin, x, y); }
    void touchMove(float x, float y) {
        intptr_t id = 1;
        float xs = x, ys = UiDesignView::kHeight - y;
        view->handleTouchesMove(1, &id, &xs, &ys);
    }
    void touchEnd(float x, float y) { feed(&GLView::handleTouchesEnd, x, y); }
    void tap(float x, float y) {
        touchBegin(x, y);
        touchEnd(x, y);
    }

    UiDesignView* view = nullptr;
    Director* director = nullptr;
    Scene* scene = nullptr;

private:
    void feed(void (GLView::*phase)(int, intptr_t[], float[], float[]), float x, float y) {
        intptr_t id = 1;
        float xs = x, ys = UiDesignView::kHeight - y;
        (view->*phase)(1, &id, &xs, &ys);
    }
};

using Pixel = std::array<uint8_t, 4>;

// The director's projection for the GL layer (the player's start-up connects them).
struct UiDirectorProjection : GLEnvironment {
    Mat4 projectionMatrix(std::size_t index) const override {
        return Director::getInstance()->getProjectionMatrix(index);
    }
};

// Writes a PNG of width x height RGBA pixels (row 0 at the top) and returns its path.
inline std::string writePng(const std::string& path, int width, int height, const std::vector<Pixel>& pixels) {
    std::vector<unsigned char> bytes;
    for (const Pixel& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    auto* image = new Image();
    image->initWithRawData(bytes.data(), static_cast<ssize_t>(bytes.size()), width, height, 8, false);
    image->saveToFile(path, false);
    image->release();
    return path;
}

// Renders the running scene into an offscreen target the size of the view.
class UiPixelTest : public UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        setGLEnvironment(&projection);
        target = std::make_unique<OffscreenTarget>(960, 640);
    }
    void TearDown() override {
        target.reset();
        setGLEnvironment(nullptr);
        UiSceneTest::TearDown();
    }

    void render() {
        target->bind();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        scene->render(director->getRenderer(), Mat4());
    }
    static Pixel at(int x, int y) { return OffscreenTarget::pixel(x, y); }

    UiDirectorProjection projection;
    std::unique_ptr<OffscreenTarget> target;
};

}  // namespace stage2d::test
