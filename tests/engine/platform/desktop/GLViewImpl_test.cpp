#include "platform/desktop/GLViewImpl.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "core/base/IMEDelegate.h"
#include "core/base/IMEDispatcher.h"
#include "engine/platform/PlatformTestSupport.h"
#include "engine/platform/desktop/DesktopTestSupport.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Device.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/desktop/XProtocolErrors.h"
#include "support/GLContext.h"

namespace stage2d {
namespace {

using test::RecordingDirector;
using test::WindowHolder;
using K = EventKeyboard::KeyCode;
using MouseType = EventMouse::MouseEventType;

TEST(GLViewImplWindow, CreatesTheWindowAtTheZoomedSizeWithTheContextAsked) {
    GLContextAttrs attrs{8, 8, 8, 8, 24, 8};
    GLView::setGLContextAttrs(attrs);
    WindowHolder view(Rect(0, 0, 320, 240), 2.0f);
    ASSERT_NE(view.get(), nullptr);
    EXPECT_TRUE(view->isOpenGLReady());
    EXPECT_FALSE(view->windowShouldClose());
    EXPECT_EQ(view->getViewName(), "stage2d test");
    EXPECT_EQ(view->getFrameSize(), Size(320, 240));
    EXPECT_EQ(test::windowSize(view.get()), Size(640, 480));
    EXPECT_EQ(glfwGetCurrentContext(), view->getWindow());
    EXPECT_EQ(view->getNativeWindow(), view->getWindow());

    // The compatibility context the renderer needs, with the bits asked for.
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_NE(version.find("Compatibility"), std::string::npos) << version;
    GLint depth = 0;
    GLint stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));

    // A cleared frame reads back as the clear colour.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 51);
    EXPECT_EQ(pixel[1], 102);
    EXPECT_EQ(pixel[2], 153);
    EXPECT_EQ(pixel[3], 255);
    view->swapBuffers();
    GLView::setGLContextAttrs(GLContextAttrs());
}

// The window layer can be made to fail only while nothing else in the process
// has opened it (the tests' shared GL window keeps it open): the check runs in
// a fresh process, whatever ran before it here.
TEST(GLViewImplWindow, FailedCreationShowsTheCollectedWindowErrors) {
    EXPECT_EQ(test::runProgram({test::selfExecutable(), "--gtest_filter=GLViewImplWindowChild.FailedCreation"},
                               {"STAGE2D_WINDOW_CHILD=1"}),
              0);
}

TEST(GLViewImplWindowChild, FailedCreation) {
    if (std::getenv("STAGE2D_WINDOW_CHILD") == nullptr) {
        GTEST_SKIP() << "runs in the child of GLViewImplWindow.FailedCreationShowsTheCollectedWindowErrors";
    }
    std::vector<std::pair<std::string, std::string>> alerts;
    setMessageBoxPresenter(
        [&](const std::string& message, const std::string& title) { alerts.emplace_back(message, title); });
    {
        test::ScopedEnvironment noDisplay("DISPLAY", std::nullopt);
        test::ScopedEnvironment noWayland("WAYLAND_DISPLAY", std::nullopt);
        EXPECT_EQ(GLViewImpl::create("nowhere"), nullptr);
    }
    setMessageBoxPresenter(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, "Error launch application");
    EXPECT_EQ(alerts[0].first.rfind("Can't create window\nMore info: \nGLFWError #", 0), 0u) << alerts[0].first;
    EXPECT_NE(alerts[0].first.find("DISPLAY"), std::string::npos) << alerts[0].first;
    EXPECT_EQ(GLViewImpl::getCurrentView(), nullptr);

    // The shell starts the window layer before it makes the view: the view
    // still says why there is no window.
    alerts.clear();
    setMessageBoxPresenter(
        [&](const std::string& message, const std::string& title) { alerts.emplace_back(message, title); });
    {
        test::ScopedEnvironment noDisplay("DISPLAY", std::nullopt);
        test::ScopedEnvironment noWayland("WAYLAND_DISPLAY", std::nullopt);
        EXPECT_FALSE(WindowSystem::acquire());
        EXPECT_EQ(GLViewImpl::create("after the shell"), nullptr);
        WindowSystem::release();
    }
    setMessageBoxPresenter(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].first.find("The DISPLAY environment variable is missing"), std::string::npos)
        << alerts[0].first;

    // The window layer recovers once the display is back.
    WindowHolder view;
    EXPECT_NE(view.get(), nullptr);
}

// A size and zoom whose product is no int is refused, not handed to the
// window layer (which aborts on the negative side such a conversion gives).
TEST(GLViewImplWindow, ASizeBeyondAnyWindowIsRefused) {
    std::vector<std::string> alerts;
    setMessageBoxPresenter([&](const std::string& message, const std::string&) { alerts.push_back(message); });
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        Rect rect;
        float zoom;
    };
    const Case cases[] = {{Rect(0, 0, 320, 240), infinity},
                          {Rect(0, 0, 2e9f, 240), 2.0f},
                          {Rect(0, 0, 320, 240), -1.0f},
                          {Rect(0, 0, 320, 240), 0.0f},
                          // Ints, but beyond the display (the X server would end the process).
                          {Rect(0, 0, 100000, 100000), 1.0f},
                          {Rect(0, 0, 960, 640), 1000.0f}};
    for (const Case& c : cases) EXPECT_EQ(GLViewImpl::createWithRect("huge", c.rect, c.zoom, false), nullptr);
    setMessageBoxPresenter(nullptr);
    ASSERT_EQ(alerts.size(), 6u);
    for (const std::string& alert : alerts)
        EXPECT_EQ(alert.rfind("Can't create window\nMore info: \n", 0), 0u) << alert;
    EXPECT_NE(alerts[3].find("0 x 0 is no window size"), std::string::npos) << alerts[3];
    EXPECT_NE(alerts[4].find("a window of 100000 x 100000 is larger than the display"), std::string::npos) << alerts[4];
    EXPECT_NE(alerts[5].find("a window of 960000 x 640000 is larger than the display"), std::string::npos) << alerts[5];

    // A zoom or size without a window size that fits leaves the window, and
    // the zoom, as they were.
    WindowHolder view(Rect(0, 0, 300, 200), 1.0f);
    ASSERT_NE(view.get(), nullptr);
    for (float zoom : {infinity, std::nanf(""), 0.0f, -2.0f, 1000.0f}) {
        view->setFrameZoomFactor(zoom);
        view->pollEvents();
        EXPECT_EQ(test::windowSize(view.get()), Size(300, 200)) << zoom;
    }
    EXPECT_FLOAT_EQ(view->getFrameZoomFactor(), 1.0f);
    view->setFrameZoomFactor(1.0f);
    view->setFrameSize(100000, 100000);
    view->pollEvents();
    EXPECT_EQ(test::windowSize(view.get()), Size(300, 200));
    EXPECT_FALSE(view->windowShouldClose());
}

// An X protocol error (here a window size of 0, which the server refuses)
// would end the process in Xlib's default handler: the view reports it and
// closes its window instead, so the loop stops in order.
TEST(GLViewImplWindow, XProtocolErrorsCloseTheWindowInsteadOfEndingTheProcess) {
    std::vector<std::pair<std::string, std::string>> alerts;
    setMessageBoxPresenter(
        [&](const std::string& message, const std::string& title) { alerts.emplace_back(message, title); });
    // The presenter points into this frame: gone with it, whichever way the test ends.
    struct PresenterReset {
        ~PresenterReset() { setMessageBoxPresenter(nullptr); }
    } presenterReset;
    WindowHolder view(Rect(0, 0, 300, 200), 1.0f);
    ASSERT_NE(view.get(), nullptr);
    view->pollEvents();
    EXPECT_FALSE(view->windowShouldClose());
    glfwSetWindowSize(view->getWindow(), 0, 0);
    // The server answers when it gets to the request: poll until it has.
    for (int i = 0; i < 50 && alerts.empty(); ++i) {
        glfwWaitEventsTimeout(0.02);
        view->pollEvents();
    }
    setMessageBoxPresenter(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, "Window error");
    EXPECT_EQ(alerts[0].first.rfind("The window failed\nMore info: \nX error: ", 0), 0u) << alerts[0].first;
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_TRUE(XProtocolErrors::caughtAny());
}

TEST(GLViewImplWindow, ZoomChangesResizeTheWindowAndTheSameZoomDoesNothing) {
    WindowHolder view(Rect(0, 0, 300, 200), 1.0f);
    ASSERT_NE(view.get(), nullptr);
    view->setFrameZoomFactor(1.0f + 1e-8f);
    EXPECT_FLOAT_EQ(view->getFrameZoomFactor(), 1.0f);
    view->setFrameZoomFactor(1.5f);
    EXPECT_FLOAT_EQ(view->getFrameZoomFactor(), 1.5f);
    EXPECT_EQ(test::windowSize(view.get()), Size(450, 300));
    EXPECT_EQ(view->getFrameSize(), Size(300, 200));
}

TEST(GLViewImplWindow, EndClosesTheWindowAndTheLoopSeesIt) {
    GLViewImpl* view = GLViewImpl::create("ending");
    ASSERT_NE(view, nullptr);
    view->retain();
    test::drainAutoreleasePool();
    glfwSetWindowShouldClose(view->getWindow(), GLFW_TRUE);
    EXPECT_TRUE(view->windowShouldClose());
    view->retain();
    view->end();  // gives up one reference
    EXPECT_FALSE(view->isOpenGLReady());
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_EQ(view->getReferenceCount(), 1u);
    view->swapBuffers();  // harmless without a window
    view->release();
}

TEST(GLViewImplWindow, FullScreenCoversThePrimaryMonitor) {
    GLViewImpl* view = GLViewImpl::createWithFullScreen("full");
    ASSERT_NE(view, nullptr);
    view->retain();
    test::drainAutoreleasePool();
    EXPECT_TRUE(view->isFullScreen());
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    EXPECT_EQ(view->getFrameSize(), Size(static_cast<float>(mode->width), static_cast<float>(mode->height)));
    EXPECT_EQ(view->getMonitorSize(), view->getFrameSize());
    EXPECT_GE(view->getMonitorCount(), 1);
    view->release();
}

TEST(GLViewImplWindow, AWindowLayerOpenedElsewhereOutlivesTheViews) {
    std::string error;
    ASSERT_TRUE(test::ensureGLContext(&error)) << error;
    GLFWwindow* shared = test::glTestWindow();
    {
        WindowHolder view;
        ASSERT_NE(view.get(), nullptr);
        EXPECT_GT(Device::getDPI(), 0);
    }
    EXPECT_GT(Device::getDPI(), 0);
    // The other window is still there, and its context can be made current.
    int width = 0;
    glfwGetWindowSize(shared, &width, nullptr);
    EXPECT_GT(width, 0);
    glfwMakeContextCurrent(shared);
    EXPECT_EQ(glfwGetCurrentContext(), shared);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

// A view made and dropped while another context draws (a script making a
// window) gives that context back, whatever order views go in; a view whose
// window was not current leaves the current context alone.
TEST(GLViewImplWindow, ADroppedViewMakesTheContextItReplacedCurrentAgain) {
    std::string error;
    ASSERT_TRUE(test::ensureGLContext(&error)) << error;
    GLFWwindow* drawing = test::glTestWindow();
    glfwMakeContextCurrent(drawing);
    {
        WindowHolder view;
        ASSERT_NE(view.get(), nullptr);
        EXPECT_EQ(glfwGetCurrentContext(), view->getWindow());
    }
    EXPECT_EQ(glfwGetCurrentContext(), drawing);

    // The first view goes while the second (which replaced it) is current:
    // the second then gives back the context the first had replaced.
    auto first = std::make_unique<WindowHolder>();
    auto second = std::make_unique<WindowHolder>();
    ASSERT_NE(first->get(), nullptr);
    ASSERT_NE(second->get(), nullptr);
    first.reset();
    EXPECT_EQ(glfwGetCurrentContext(), (*second)->getWindow());
    second.reset();
    EXPECT_EQ(glfwGetCurrentContext(), drawing);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

class GLViewImplInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(view.get(), nullptr);
        // 1280 x 720 frame, 960 x 640 design: a 100-unit border left and right.
        view->setFrameSize(1280, 720);
        view->setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);
        director.clear();
        window = view->getWindow();
    }
    void move(double x, double y) { view->onGLFWMouseMoveCallBack(window, x, y); }
    void button(int b, int action) { view->onGLFWMouseCallBack(window, b, action, 0); }
    void key(int k, int action, int mods = 0) { view->onGLFWKeyCallback(window, k, 0, action, mods); }

    WindowHolder view{Rect(0, 0, 320, 240)};
    RecordingDirector director;
    GLFWwindow* window = nullptr;
};

TEST_F(GLViewImplInput, APressOnTheBorderIsAMouseEventButNoTouch) {
    move(50, 100);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    EXPECT_TRUE(director.touchEvents.empty());
    ASSERT_EQ(director.mouseEvents.size(), 3u);
    EXPECT_EQ(director.mouseEvents[1].type, MouseType::MOUSE_DOWN);
    EXPECT_EQ(director.mouseEvents[1].button, 0);
    EXPECT_EQ(director.mouseEvents[2].type, MouseType::MOUSE_UP);
    // Design points, origin bottom left: x left of the design area.
    EXPECT_FLOAT_EQ(director.mouseEvents[1].x, (50 - 100) / 1.125f);
    EXPECT_FLOAT_EQ(director.mouseEvents[1].y, (720 - 100) / 1.125f);
}

TEST_F(GLViewImplInput, ADragIsATouchAndMouseMovesWithTheLeftButton) {
    move(100 + 45, 90);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    move(100 + 90, 180);
    move(100 + 180, 270);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    move(100 + 200, 300);

    ASSERT_EQ(director.touchEvents.size(), 4u);
    const EventTouch::EventCode codes[] = {EventTouch::EventCode::BEGAN, EventTouch::EventCode::MOVED,
                                           EventTouch::EventCode::MOVED, EventTouch::EventCode::ENDED};
    const Vec2 points[] = {Vec2(40, 80), Vec2(80, 160), Vec2(160, 240), Vec2(160, 240)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(director.touchEvents[i].code, codes[i]);
        EXPECT_EQ(director.touchEvents[i].touches[0].id, 0);
        EXPECT_EQ(director.touchEvents[i].touches[0].location, points[i]) << i;
    }
    // move, down, move, move, up, move: the moves while held name button 0.
    const MouseType types[] = {MouseType::MOUSE_MOVE, MouseType::MOUSE_DOWN, MouseType::MOUSE_MOVE,
                               MouseType::MOUSE_MOVE, MouseType::MOUSE_UP,   MouseType::MOUSE_MOVE};
    const int buttons[] = {-1, 0, 0, 0, 0, -1};
    ASSERT_EQ(director.mouseEvents.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(director.mouseEvents[i].type, types[i]) << i;
        EXPECT_EQ(director.mouseEvents[i].button, buttons[i]) << i;
    }
    EXPECT_FLOAT_EQ(director.mouseEvents[3].x, 160);
    EXPECT_FLOAT_EQ(director.mouseEvents[3].y, 640 - 240);
}

TEST_F(GLViewImplInput, OtherButtonsAndScrollAreMouseEventsOnly) {
    move(640, 360);
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
    move(650, 360);
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE);
    button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS);
    view->onGLFWMouseScrollCallback(window, 1.0, 2.0);
    button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE);
    EXPECT_TRUE(director.touchEvents.empty());
    ASSERT_EQ(director.mouseEvents.size(), 7u);
    EXPECT_EQ(director.mouseEvents[1].button, 1);
    EXPECT_EQ(director.mouseEvents[2].type, MouseType::MOUSE_MOVE);
    EXPECT_EQ(director.mouseEvents[2].button, 1);
    EXPECT_EQ(director.mouseEvents[4].button, 2);
    const auto& scroll = director.mouseEvents[5];
    EXPECT_EQ(scroll.type, MouseType::MOUSE_SCROLL);
    EXPECT_FLOAT_EQ(scroll.scrollX, 1.0f);
    EXPECT_FLOAT_EQ(scroll.scrollY, -2.0f);
    EXPECT_FLOAT_EQ(scroll.x, (650 - 100) / 1.125f);
}

TEST_F(GLViewImplInput, KeysMapThroughTheKeyTable) {
    const struct {
        int glfwKey;
        K code;
    } table[] = {
        {GLFW_KEY_UP, K::KEY_UP_ARROW},
        {GLFW_KEY_DOWN, K::KEY_DOWN_ARROW},
        {GLFW_KEY_LEFT, K::KEY_LEFT_ARROW},
        {GLFW_KEY_RIGHT, K::KEY_RIGHT_ARROW},
        {GLFW_KEY_A, K::KEY_A},
        {GLFW_KEY_Z, K::KEY_Z},
        {GLFW_KEY_0, K::KEY_0},
        {GLFW_KEY_9, K::KEY_9},
        {GLFW_KEY_KP_0, K::KEY_0},
        {GLFW_KEY_KP_9, K::KEY_9},
        {GLFW_KEY_SPACE, K::KEY_SPACE},
        {GLFW_KEY_APOSTROPHE, K::KEY_APOSTROPHE},
        {GLFW_KEY_SLASH, K::KEY_SLASH},
        {GLFW_KEY_SEMICOLON, K::KEY_SEMICOLON},
        {GLFW_KEY_EQUAL, K::KEY_EQUAL},
        {GLFW_KEY_LEFT_BRACKET, K::KEY_LEFT_BRACKET},
        {GLFW_KEY_BACKSLASH, K::KEY_BACK_SLASH},
        {GLFW_KEY_GRAVE_ACCENT, K::KEY_GRAVE},
        {GLFW_KEY_WORLD_1, K::KEY_GRAVE},
        {GLFW_KEY_WORLD_2, K::KEY_NONE},
        {GLFW_KEY_ESCAPE, K::KEY_ESCAPE},
        {GLFW_KEY_ENTER, K::KEY_ENTER},
        {GLFW_KEY_TAB, K::KEY_TAB},
        {GLFW_KEY_BACKSPACE, K::KEY_BACKSPACE},
        {GLFW_KEY_INSERT, K::KEY_INSERT},
        {GLFW_KEY_DELETE, K::KEY_DELETE},
        {GLFW_KEY_PAGE_UP, K::KEY_PG_UP},
        {GLFW_KEY_PAGE_DOWN, K::KEY_PG_DOWN},
        {GLFW_KEY_HOME, K::KEY_HOME},
        {GLFW_KEY_END, K::KEY_END},
        {GLFW_KEY_CAPS_LOCK, K::KEY_CAPS_LOCK},
        {GLFW_KEY_SCROLL_LOCK, K::KEY_SCROLL_LOCK},
        {GLFW_KEY_NUM_LOCK, K::KEY_NUM_LOCK},
        {GLFW_KEY_PRINT_SCREEN, K::KEY_PRINT},
        {GLFW_KEY_PAUSE, K::KEY_PAUSE},
        {GLFW_KEY_F1, K::KEY_F1},
        {GLFW_KEY_F12, K::KEY_F12},
        {GLFW_KEY_F13, K::KEY_NONE},
        {GLFW_KEY_F25, K::KEY_NONE},
        {GLFW_KEY_KP_DECIMAL, K::KEY_PERIOD},
        {GLFW_KEY_KP_DIVIDE, K::KEY_KP_DIVIDE},
        {GLFW_KEY_KP_MULTIPLY, K::KEY_KP_MULTIPLY},
        {GLFW_KEY_KP_SUBTRACT, K::KEY_KP_MINUS},
        {GLFW_KEY_KP_ADD, K::KEY_KP_PLUS},
        {GLFW_KEY_KP_ENTER, K::KEY_KP_ENTER},
        {GLFW_KEY_KP_EQUAL, K::KEY_EQUAL},
        {GLFW_KEY_LEFT_SHIFT, K::KEY_LEFT_SHIFT},
        {GLFW_KEY_RIGHT_SHIFT, K::KEY_RIGHT_SHIFT},
        {GLFW_KEY_LEFT_CONTROL, K::KEY_LEFT_CTRL},
        {GLFW_KEY_RIGHT_CONTROL, K::KEY_RIGHT_CTRL},
        {GLFW_KEY_LEFT_ALT, K::KEY_LEFT_ALT},
        {GLFW_KEY_RIGHT_ALT, K::KEY_RIGHT_ALT},
        {GLFW_KEY_LEFT_SUPER, K::KEY_HYPER},
        {GLFW_KEY_RIGHT_SUPER, K::KEY_HYPER},
        {GLFW_KEY_MENU, K::KEY_MENU},
        {GLFW_KEY_UNKNOWN, K::KEY_NONE},
    };
    for (const auto& entry : table) {
        director.clear();
        key(entry.glfwKey, GLFW_PRESS);
        key(entry.glfwKey, GLFW_REPEAT);
        key(entry.glfwKey, GLFW_RELEASE);
        ASSERT_EQ(director.keyEvents.size(), 2u) << entry.glfwKey;
        EXPECT_EQ(director.keyEvents[0].code, entry.code) << entry.glfwKey;
        EXPECT_TRUE(director.keyEvents[0].pressed);
        EXPECT_EQ(director.keyEvents[1].code, entry.code);
        EXPECT_FALSE(director.keyEvents[1].pressed);
    }
    // Spot checks of the numbers scripts see.
    EXPECT_EQ(static_cast<int>(K::KEY_UP_ARROW), 28);
    EXPECT_EQ(static_cast<int>(K::KEY_A), 124);
}

// An attached input-method receiver that records what reaches it.
class TextProbe : public IMEDelegate {
public:
    std::string text;
    std::vector<std::string> calls;

protected:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* t, std::size_t len) override {
        text.append(t, len);
        calls.push_back("insert " + std::to_string(len));
    }
    void deleteBackward() override { calls.push_back("deleteBackward"); }
    void controlKey(K code) override { calls.push_back("control " + std::to_string(static_cast<int>(code))); }
};

TEST_F(GLViewImplInput, KeysAndCharactersReachTheInputMethod) {
    TextProbe probe;
    ASSERT_TRUE(probe.attachWithIME());

    // A held backspace deletes on every repeat but raises one key event.
    key(GLFW_KEY_BACKSPACE, GLFW_PRESS);
    key(GLFW_KEY_BACKSPACE, GLFW_REPEAT);
    key(GLFW_KEY_BACKSPACE, GLFW_REPEAT);
    key(GLFW_KEY_BACKSPACE, GLFW_RELEASE);
    EXPECT_EQ(director.keyEvents.size(), 2u);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"deleteBackward", "deleteBackward", "deleteBackward"}));

    probe.calls.clear();
    for (int k : {GLFW_KEY_ESCAPE, GLFW_KEY_HOME, GLFW_KEY_DELETE, GLFW_KEY_END, GLFW_KEY_LEFT, GLFW_KEY_RIGHT,
                  GLFW_KEY_UP, GLFW_KEY_A}) {
        key(k, GLFW_PRESS);
        key(k, GLFW_RELEASE);
    }
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"control 6", "control 21", "control 23", "control 24",
                                                     "control 26", "control 27"}));

    // The keys that end a text control's editing: Return (either one), Tab
    // and, with Shift, back-tab.
    probe.calls.clear();
    key(GLFW_KEY_ENTER, GLFW_PRESS);
    key(GLFW_KEY_KP_ENTER, GLFW_PRESS);
    key(GLFW_KEY_TAB, GLFW_PRESS);
    key(GLFW_KEY_TAB, GLFW_PRESS, GLFW_MOD_SHIFT);
    key(GLFW_KEY_TAB, GLFW_RELEASE, GLFW_MOD_SHIFT);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"control 164", "control 35", "control 8", "control 9"}));

    // Control-V and Shift-Insert paste the clipboard as typed text; V alone
    // types nothing (its character comes from the character callback).
    probe.calls.clear();
    glfwSetClipboardString(window, "pasted \xE4\xB8\xAD");
    key(GLFW_KEY_V, GLFW_PRESS, GLFW_MOD_CONTROL);
    key(GLFW_KEY_V, GLFW_PRESS);
    key(GLFW_KEY_INSERT, GLFW_PRESS, GLFW_MOD_SHIFT);
    EXPECT_EQ(probe.text, "pasted \xE4\xB8\xADpasted \xE4\xB8\xAD");
    probe.text.clear();

    probe.calls.clear();
    const struct {
        unsigned int codepoint;
        const char* utf8;  // null: ignored
    } characters[] = {
        {'a', "a"},
        {0xE9, "\xC3\xA9"},
        {0x4E2D, "\xE4\xB8\xAD"},
        {0x1F600, "\xF0\x9F\x98\x80"},  // beyond 16 bits: passed whole
        {0xF700, nullptr},              // the up-arrow function character
        {0xF739, nullptr},
        {0xD800, nullptr},  // a lone surrogate
        {0x110000, nullptr},
    };
    std::string expected;
    for (const auto& c : characters) {
        director.clear();
        view->onGLFWCharCallback(window, c.codepoint);
        if (c.utf8 != nullptr) {
            expected += c.utf8;
        }
        EXPECT_EQ(probe.text, expected) << std::hex << c.codepoint;
        EXPECT_TRUE(director.keyEvents.empty());
    }
    // The arrow's key still raises its key event.
    key(GLFW_KEY_UP, GLFW_PRESS);
    ASSERT_EQ(director.keyEvents.size(), 1u);
    EXPECT_EQ(static_cast<int>(director.keyEvents[0].code), 28);
    probe.detachWithIME();
}

// Stands for the edit box's text control: takes the keys of typing while
// attached, and ends its editing (lets go of the input method) on Return and Tab.
class TextControlProbe : public IMEDelegate {
public:
    std::string text;

protected:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    bool takesTypingKeys() const override { return true; }
    void insertText(const char* t, std::size_t len) override { text.append(t, len); }
    void controlKey(K code) override {
        if (code == K::KEY_ENTER || code == K::KEY_TAB) detachWithIME();
    }
};

// While a text control edits, the keys it uses are typed into it alone and
// the scene's keyboard listeners hear only the others; a held key stays with
// the side that had its press. Every key reached the listeners as well:
// typing "mars" fired a scene's "m" handler, Escape left the scene while it
// ended the editing, a release followed Return into the scene alone, and a
// listener that opened the control on Tab (or on a letter) saw it end at once
// (or typed the letter into it).
TEST_F(GLViewImplInput, ATextControlThatEditsTakesTheKeysItUses) {
    struct Step {
        int key;  // GLFW_KEY_UNKNOWN with a character: the character alone
        int action;
        int mods;
        unsigned int character;  // sent after the key when not 0
    };
    struct Case {
        const char* name;
        bool editing;  // the control edits from the start
        K opener;      // a listener of this key's press lets the control edit (KEY_NONE: none)
        std::vector<Step> steps;
        std::string heard;  // the key events the scene heard, "code+" pressed, "code-" released
        std::string typed;
        bool editingAtEnd;
    };
    const auto keyName = [](K code, bool pressed) {
        return std::to_string(static_cast<int>(code)) + (pressed ? "+" : "-") + " ";
    };
    const auto heard = [&](std::initializer_list<std::pair<K, bool>> events) {
        std::string text;
        for (const auto& [code, pressed] : events) text += keyName(code, pressed);
        return text;
    };
    const int P = GLFW_PRESS, R = GLFW_RELEASE, H = GLFW_REPEAT;
    const Case cases[] = {
        {"letters and Shift",
         true,
         K::KEY_NONE,
         {{GLFW_KEY_M, P, 0, 'm'},
          {GLFW_KEY_M, R, 0, 0},
          {GLFW_KEY_LEFT_SHIFT, P, GLFW_MOD_SHIFT, 0},
          {GLFW_KEY_A, P, GLFW_MOD_SHIFT, 'A'},
          {GLFW_KEY_A, H, GLFW_MOD_SHIFT, 'A'},
          {GLFW_KEY_A, R, GLFW_MOD_SHIFT, 0},
          {GLFW_KEY_LEFT_SHIFT, R, 0, 0},
          {GLFW_KEY_KP_1, P, 0, '1'},
          {GLFW_KEY_KP_1, R, 0, 0},
          {GLFW_KEY_UNKNOWN, P, 0, 0xE4},
          {GLFW_KEY_UNKNOWN, R, 0, 0}},
         heard({{K::KEY_LEFT_SHIFT, true}, {K::KEY_LEFT_SHIFT, false}}),
         "mAA1\xC3\xA4",
         true},
        {"editing keys and Escape",
         true,
         K::KEY_NONE,
         {{GLFW_KEY_BACKSPACE, P, 0, 0},
          {GLFW_KEY_BACKSPACE, R, 0, 0},
          {GLFW_KEY_LEFT, P, GLFW_MOD_CONTROL, 0},
          {GLFW_KEY_LEFT, R, GLFW_MOD_CONTROL, 0},
          {GLFW_KEY_UP, P, 0, 0},
          {GLFW_KEY_UP, R, 0, 0},
          {GLFW_KEY_ESCAPE, P, 0, 0},
          {GLFW_KEY_ESCAPE, R, 0, 0}},
         "",
         "",
         true},
        {"keys it does not use",
         true,
         K::KEY_NONE,
         {{GLFW_KEY_F5, P, 0, 0},
          {GLFW_KEY_F5, R, 0, 0},
          {GLFW_KEY_PAGE_DOWN, P, 0, 0},
          {GLFW_KEY_PAGE_DOWN, R, 0, 0},
          {GLFW_KEY_S, P, GLFW_MOD_CONTROL, 0},
          {GLFW_KEY_S, R, GLFW_MOD_CONTROL, 0},
          {GLFW_KEY_Q, P, GLFW_MOD_ALT, 0},
          {GLFW_KEY_Q, R, GLFW_MOD_ALT, 0}},
         heard({{K::KEY_F5, true},
                {K::KEY_F5, false},
                {K::KEY_PG_DOWN, true},
                {K::KEY_PG_DOWN, false},
                {K::KEY_S, true},
                {K::KEY_S, false},
                {K::KEY_Q, true},
                {K::KEY_Q, false}}),
         "",
         true},
        {"Return ends the editing, its release stays with it",
         true,
         K::KEY_NONE,
         {{GLFW_KEY_ENTER, P, 0, 0}, {GLFW_KEY_ENTER, R, 0, 0}, {GLFW_KEY_M, P, 0, 'm'}, {GLFW_KEY_M, R, 0, 0}},
         heard({{K::KEY_M, true}, {K::KEY_M, false}}),
         "",
         false},
        {"a listener opens the control on Tab",
         false,
         K::KEY_TAB,
         {{GLFW_KEY_TAB, P, 0, 0},
          {GLFW_KEY_TAB, H, 0, 0},
          {GLFW_KEY_TAB, R, 0, 0},
          {GLFW_KEY_X, P, 0, 'x'},
          {GLFW_KEY_X, R, 0, 0}},
         heard({{K::KEY_TAB, true}, {K::KEY_TAB, false}}),
         "x",
         true},
        {"a listener opens the control on a letter",
         false,
         K::KEY_T,
         {{GLFW_KEY_T, P, 0, 't'}, {GLFW_KEY_T, H, 0, 't'}, {GLFW_KEY_T, R, 0, 0}, {GLFW_KEY_O, P, 0, 'o'}},
         heard({{K::KEY_T, true}, {K::KEY_T, false}}),
         "o",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextControlProbe control;
        if (c.editing) {
            ASSERT_TRUE(control.attachWithIME());
        }
        director.clear();
        director.beforeKeyRecord = [&](EventKeyboard* event) {
            if (event->isPressed() && event->getKeyCode() == c.opener) control.attachWithIME();
        };
        for (const Step& step : c.steps) {
            key(step.key, step.action, step.mods);
            if (step.character != 0) view->onGLFWCharCallback(window, step.character);
        }
        std::string scene;
        for (const auto& event : director.keyEvents) scene += keyName(event.code, event.pressed);
        EXPECT_EQ(scene, c.heard);
        EXPECT_EQ(control.text, c.typed);
        EXPECT_EQ(IMEDispatcher::sharedDispatcher()->attachedDelegateTakesTypingKeys(), c.editingAtEnd);
        director.beforeKeyRecord = nullptr;
        control.detachWithIME();
    }
}

TEST_F(GLViewImplInput, AResizeRescalesOnceAndAnUnsetPolicyIgnoresIt) {
    view->onGLFWWindowSizeFunCallback(window, 1200, 800);
    EXPECT_EQ(view->getFrameSize(), Size(1200, 800));
    EXPECT_FLOAT_EQ(view->getScaleX(), 1.25f);
    EXPECT_FLOAT_EQ(view->getScaleY(), 1.25f);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(960, 640));
    EXPECT_EQ(director.customEvents, std::vector<std::string>{"glview_window_resized"});
    EXPECT_EQ(director.count("setViewport"), 1);

    director.clear();
    view->onGLFWWindowSizeFunCallback(window, 0, 800);
    EXPECT_TRUE(director.customEvents.empty());

    WindowHolder fresh(Rect(0, 0, 200, 100));
    ASSERT_NE(fresh.get(), nullptr);
    ASSERT_EQ(fresh->getResolutionPolicy(), ResolutionPolicy::UNKNOWN);
    fresh->onGLFWWindowSizeFunCallback(fresh->getWindow(), 400, 300);
    EXPECT_EQ(fresh->getFrameSize(), Size(200, 100));
    EXPECT_TRUE(director.customEvents.empty());
}

TEST_F(GLViewImplInput, ARealResizeArrivesThroughThePoll) {
    // Let the window settle at the frame size that SetUp asked for.
    for (int i = 0; i < 10; ++i) {
        glfwWaitEventsTimeout(0.02);
    }
    director.clear();
    glfwSetWindowSize(window, 1200, 800);
    // The X server answers when it gets to it: on a loaded machine that can take
    // long, so the bound only ends a test that would fail anyway.
    const auto resized = [&] {
        return std::count(director.customEvents.begin(), director.customEvents.end(), "glview_window_resized") > 0;
    };
    for (int i = 0; i < 1000 && !resized(); ++i) {
        glfwWaitEventsTimeout(0.02);
        view->pollEvents();
    }
    // Follow-up events (focus and the like) may come; exactly one resize does.
    EXPECT_EQ(std::count(director.customEvents.begin(), director.customEvents.end(), "glview_window_resized"), 1);
    EXPECT_EQ(view->getFrameSize(), Size(1200, 800));
    EXPECT_FLOAT_EQ(view->getScaleX(), 1.25f);
    EXPECT_EQ(test::windowSize(view.get()), Size(1200, 800));
}

TEST_F(GLViewImplInput, AHighDensityFrameBufferDoublesTheRetinaFactor) {
    view->setFrameSize(320, 240);
    view->setDesignResolutionSize(320, 240, ResolutionPolicy::EXACT_FIT);
    // The frame buffer becomes twice the frame: the window moved to a dense screen.
    view->onGLFWframebuffersize(window, 640, 480);
    EXPECT_EQ(view->getRetinaFactor(), 2);
    EXPECT_EQ(test::windowSize(view.get()), Size(320, 240));
    view->setScissorInPoints(1, 2, 10, 20);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 2);
    EXPECT_EQ(box[1], 4);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 40);
    const Rect back = view->getScissorRect();
    EXPECT_EQ(back.origin, Vec2(1, 2));
    EXPECT_EQ(back.size, Size(10, 20));

    // Back on a normal screen (the frame buffer as large as the window): factor 1.
    view->onGLFWframebuffersize(window, 320, 240);
    EXPECT_EQ(view->getRetinaFactor(), 1);
    // Neither: nothing changes; an iconified window's 0 x 0 is ignored.
    view->onGLFWframebuffersize(window, 333, 120);
    view->onGLFWframebuffersize(window, 0, 0);
    EXPECT_EQ(view->getRetinaFactor(), 1);
}

// Records the life-cycle calls that the window's iconify callback makes.
class LifeCycleProbe : public Application {
public:
    std::vector<std::string> calls;
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { calls.push_back("background"); }
    void applicationWillEnterForeground() override { calls.push_back("foreground"); }
};

TEST_F(GLViewImplInput, FocusAndIconifyReachTheirListeners) {
    view->onGLFWWindowFocusCallback(window, GLFW_TRUE);
    view->onGLFWWindowFocusCallback(window, GLFW_FALSE);
    EXPECT_EQ(director.customEvents, (std::vector<std::string>{"glview_window_focused", "glview_window_unfocused"}));
    view->onGLFWWindowPosCallback(window, 10, 10);
    EXPECT_EQ(director.count("setViewport"), 1);

    view->onGLFWWindowIconifyCallback(window, GLFW_TRUE);  // no application: nothing
    auto* app = new LifeCycleProbe();
    view->onGLFWWindowIconifyCallback(window, GLFW_TRUE);
    view->onGLFWWindowIconifyCallback(window, GLFW_FALSE);
    EXPECT_EQ(app->calls, (std::vector<std::string>{"background", "foreground"}));
    delete app;
}

TEST_F(GLViewImplInput, WindowErrorsReplaceTheLastOne) {
    view->onGLFWError(65544, "first");
    view->onGLFWError(65545, "second");
    EXPECT_EQ(view->getWindowErrorText(), "GLFWError #65545 Happen, second");
}

}  // namespace
}  // namespace stage2d

namespace stage2d {
namespace {

// Polls the window until the condition holds. The X server answers when it
// gets to it; the deadline only ends a failing test.
template <typename Condition>
bool pollUntil(GLViewImpl* view, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        glfwWaitEventsTimeout(0.02);
        view->pollEvents();
    }
    return condition();
}

// Real X input (through the XTEST extension) travels the whole way: X server,
// window layer, callbacks, touch, mouse, key and input-method events.
TEST(GLViewImplRealInput, ServerInputReachesTheViewThroughThePoll) {
    // Bottom right, away from the other tests' windows (which the window
    // layer opens at the top left), on the same display; keys follow the focus.
    WindowHolder view(Rect(0, 0, 200, 120));
    ASSERT_NE(view.get(), nullptr);
    GLFWwindow* window = view->getWindow();
    glfwSetWindowPos(window, 1040, 860);
    view->setDesignResolutionSize(200, 120, ResolutionPolicy::EXACT_FIT);
    glfwFocusWindow(window);
    // Shown, in place and focused, as the X server sees it (each query is a
    // round trip), before any input is sent.
    ASSERT_TRUE(pollUntil(view.get(), [window] {
        int x = 0;
        int y = 0;
        glfwGetWindowPos(window, &x, &y);
        return x == 1040 && y == 860 && glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_TRUE &&
               glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
    }));
    RecordingDirector director;

    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", "1080", "920"}), 0);
    ASSERT_TRUE(pollUntil(view.get(), [&] { return !director.mouseEvents.empty(); }));
    EXPECT_FLOAT_EQ(view->getMouseX(), 40.0f);
    EXPECT_FLOAT_EQ(view->getMouseY(), 60.0f);

    ASSERT_EQ(test::runProgram({"xdotool", "mousedown", "1", "mousemove", "1120", "960", "mouseup", "1"}), 0);
    ASSERT_TRUE(pollUntil(view.get(), [&] {
        return !director.touchEvents.empty() && director.touchEvents.back().code == EventTouch::EventCode::ENDED;
    }));
    EXPECT_EQ(director.touchEvents.front().code, EventTouch::EventCode::BEGAN);
    EXPECT_EQ(director.touchEvents.front().touches[0].location, Vec2(40, 60));
    EXPECT_EQ(director.touchEvents.back().touches[0].location, Vec2(80, 100));

    TextProbe probe;
    ASSERT_TRUE(probe.attachWithIME());
    director.clear();
    ASSERT_EQ(test::runProgram({"xdotool", "key", "a", "Up"}), 0);
    ASSERT_TRUE(pollUntil(view.get(), [&] { return director.keyEvents.size() >= 4; }));
    EXPECT_EQ(director.keyEvents[0].code, K::KEY_A);
    EXPECT_TRUE(director.keyEvents[0].pressed);
    EXPECT_EQ(director.keyEvents[2].code, K::KEY_UP_ARROW);
    EXPECT_EQ(probe.text, "a");
    probe.detachWithIME();
}

}  // namespace
}  // namespace stage2d
