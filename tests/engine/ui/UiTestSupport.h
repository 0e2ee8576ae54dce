#pragma once
// Shared by the widget suites: a director running a scene over a 960 x 640
// view on the test's GL context, with touches fed through the view as the
// window's input would feed them (GL coordinates in, y flipped for the view).

#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/GLView.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "support/GLContext.h"
#include "ui/widget/Widget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace stage2d::test {

class UiDesignView : public GLView {
public:
    static constexpr float kWidth = 960;
    static constexpr float kHeight = 640;
    UiDesignView() {
        setFrameSize(kWidth, kHeight);
        setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::SHOW_ALL);
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return nullptr; }
};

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

}  // namespace stage2d::test
