// The desktop window's left button is both a mouse button and the touch of
// identifier 0: the director hears both at the same GL point.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventMouse.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/GLViewImpl.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "support/GLContext.h"

namespace stage2d {
namespace {

struct Heard {
    std::vector<Vec2> mouseDowns;
    std::vector<Vec2> touchBegins;
};

class MouseAndTouchTest : public test::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        director = Director::getInstance();
    }
    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (Director::hasInstance()) Director::getInstance()->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A window of the given size run by the director, with a mouse and a touch
    // listener that note where each press is heard.
    GLViewImpl* openWindow(const Size& size, Heard* heard) {
        GLViewImpl* view = GLViewImpl::createWithRect("mouse and touch", Rect(Vec2::ZERO, size), 1.0f, false);
        if (view == nullptr) return nullptr;
        director->setOpenGLView(view);
        auto* mouse = EventListenerMouse::create();
        mouse->mouseDown = [heard](EventMouse* event) {
            heard->mouseDowns.emplace_back(event->getCursorX(), event->getCursorY());
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(mouse, 1);
        listeners.push_back(mouse);
        auto* touch = EventListenerTouchOneByOne::create();
        touch->touchBegan = [heard](Touch* t, Event*) {
            heard->touchBegins.push_back(t->getLocation());
            return true;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(touch, 1);
        listeners.push_back(touch);
        return view;
    }

    // Takes the window and the listeners out of the director.
    void closeWindow() {
        for (EventListener* listener : listeners) director->getEventDispatcher()->removeEventListener(listener);
        listeners.clear();
        director->setOpenGLView(nullptr);
    }

    static void click(GLViewImpl* view, double x, double y) {
        view->onGLFWMouseMoveCallBack(view->getWindow(), x, y);
        view->onGLFWMouseCallBack(view->getWindow(), GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        view->onGLFWMouseCallBack(view->getWindow(), GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    }

    Director* director = nullptr;
    std::vector<EventListener*> listeners;
};

// Window points to GL points, y upwards, one point a pixel without a design
// resolution; the mouse lands where the touch does, at the middle and at the
// edges. Without a design resolution the mouse read an empty viewport (a
// click at (100, 100) of a 480 x 320 window came at (100, -100)), and with
// the 3D projection it missed the touch by up to 0.4 points at the edges (the
// projection sees 0.998 of the window at depth 0; the mouse was placed linearly).
TEST_F(MouseAndTouchTest, TheMouseIsHeardWhereTheTouchIs) {
    struct Case {
        const char* name;
        Size window;
        bool designResolution;  // 960 x 640, shown whole: the window is half the design size
        Director::Projection projection;
    };
    const Case cases[] = {
        {"no design resolution, 3D", Size(480, 320), false, Director::Projection::_3D},
        {"no design resolution, 2D", Size(480, 320), false, Director::Projection::_2D},
        {"a design resolution, 3D", Size(480, 320), true, Director::Projection::_3D},
    };
    struct Click {
        double x, y;  // window points, from the top left
    };
    const Click clicks[] = {{100, 100}, {240, 160}, {0, 0}, {479, 319}, {0, 319}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heard heard;
        GLViewImpl* view = openWindow(c.window, &heard);
        ASSERT_NE(view, nullptr);
        const float unit = c.designResolution ? 2.0f : 1.0f;  // design points a window point
        if (c.designResolution) view->setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);
        director->setProjection(c.projection);
        for (const Click& k : clicks) click(view, k.x, k.y);
        ASSERT_EQ(heard.mouseDowns.size(), std::size(clicks));
        ASSERT_EQ(heard.touchBegins.size(), std::size(clicks));
        for (std::size_t i = 0; i < std::size(clicks); ++i) {
            SCOPED_TRACE(::testing::Message() << "click at " << clicks[i].x << ", " << clicks[i].y);
            EXPECT_EQ(heard.mouseDowns[i].x, heard.touchBegins[i].x);
            EXPECT_EQ(heard.mouseDowns[i].y, heard.touchBegins[i].y);
            const float designHeight = c.window.height * unit;
            // Within the projection's 0.2 % of the window's middle.
            const float slack = 0.002f * c.window.width * unit;
            EXPECT_NEAR(heard.mouseDowns[i].x, clicks[i].x * unit, slack);
            EXPECT_NEAR(heard.mouseDowns[i].y, designHeight - clicks[i].y * unit, slack);
        }
        closeWindow();
    }
}

}  // namespace
}  // namespace stage2d
