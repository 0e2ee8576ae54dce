/*
 * Checks the device, application and desktop view bindings by running Lua scripts and comparing
 * the returned error text, which is empty on success. State is set up on the C++ side where a
 * script depends on it, such as a live application object or the LANG variable, and results are
 * read back through the C++ objects. The views a script makes are held by the autorelease pool, so
 * the view test empties the pool between creations. Tables of script and message pairs cover the
 * calls that must fail.
 */
#include <cstdlib>

#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/GLViewImpl.h"

namespace {

// The application a game's delegate would be.
class GameApplication : public stage2d::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class DesktopBindingTest : public BindingTest {
protected:
    // Drops the objects that scripts left in the autorelease pool, so that none of them reaches
    // the next test through it.
    void TearDown() override { stage2d::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(DesktopBindingTest, DeviceSwitchesAndDensity) {
    // The setters return the class table itself, since there is no instance to chain on. getDPI
    // gives a whole number, but as a Lua float.
    EXPECT_EQ(run("assert(rawequal(cc.Device:setAccelerometerEnabled(true), cc.Device))\n"
                  "assert(rawequal(cc.Device:setAccelerometerInterval(0.1), cc.Device))\n"
                  "assert(rawequal(cc.Device:setKeepScreenOn(false), cc.Device))\n"
                  "assert(rawequal(cc.Device:vibrate(0.5), cc.Device))\n"
                  "local dpi = cc.Device:getDPI()\n"
                  "assert(math.type(dpi) == 'float' and dpi > 0 and dpi == math.floor(dpi))"),
              "");
    // A wrong type with the right count gives the "invalid arguments" text, while a wrong count
    // gives the count text. The texts are compared whole, including the trailing newline and
    // space.
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"cc.Device:vibrate('long')", "invalid arguments in function 'lua_stage2d_Device_vibrate'"},
        {"cc.Device:vibrate()", "cc.Device:vibrate has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.Device:getDPI(1)", "cc.Device:getDPI has wrong number of arguments: 1, was expecting 0\n "},
        {"cc.Device:setKeepScreenOn(true, 1)",
         "cc.Device:setKeepScreenOn has wrong number of arguments: 2, was expecting 1\n "},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(run(e.code), e.error) << e.code;
    }
}

TEST_F(DesktopBindingTest, TheApplicationFromScripts) {
    // This has to run before `app` is constructed, as getInstance finds an application once one
    // exists.
    EXPECT_EQ(run("assert(cc.Application:getInstance() == nil)"), "");
    GameApplication app;
    const char* saved = std::getenv("LANG");
    // The text is copied because the pointer from getenv may stop being valid once setenv changes
    // the variable.
    const std::string savedLang = saved ? saved : "";
    // These variables take precedence over LANG when a locale is chosen, so they must be gone for
    // the value below to decide the language.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    setenv("LANG", "pt_BR.UTF-8", 1);
    // The language code keeps only the part before the underscore: "pt_BR.UTF-8" is reported as
    // 'pt'.
    EXPECT_EQ(run("local app = cc.Application:getInstance()\n"
                  "assert(tolua.type(app) == 'cc.Application')\n"
                  "assert(rawequal(app, cc.Application:getInstance()) or app == cc.Application:getInstance())\n"
                  "assert(app:getTargetPlatform() == 2 and math.type(app:getTargetPlatform()) == 'float')\n"
                  "assert(app:getCurrentLanguage() == 11 and app:getCurrentLanguageCode() == 'pt')\n"
                  "assert(app:getVersion() == '')\n"
                  "assert(app:openURL('file:///etc/passwd') == false)\n"
                  "assert(rawequal(app:setAnimationInterval(1 / 30), app))"),
              "");
    // 1/30 of a second is 33.3 ms, held as whole milliseconds.
    EXPECT_EQ(app.getAnimationIntervalMs(), 33);
    EXPECT_EQ(run("cc.Application:getInstance():setAnimationInterval(1 / 60, 1)"), "");
    // 1/60 of a second is 16.7 ms and becomes 16, so the value is cut off and not rounded. The
    // two-number form used here is accepted even though the error texts below mention only one
    // argument.
    EXPECT_EQ(app.getAnimationIntervalMs(), 16);
    // `saved` now only tells whether LANG existed; an unset variable is removed again and not left
    // behind as an empty one.
    if (saved)
        setenv("LANG", savedLang.c_str(), 1);
    else
        unsetenv("LANG");

    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"cc.Application:getInstance():setAnimationInterval()",
         "cc.Application:setAnimationInterval has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Application:getInstance():setAnimationInterval('x', 'y')",
         "cc.Application:setAnimationInterval has wrong number of arguments: 2, was expecting 1 \n"},
        {"cc.Application:getInstance():openURL()",
         "cc.Application:openURL has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Application:getInstance():getVersion(1)",
         "cc.Application:getVersion has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.Application:getInstance(1)",
         "cc.Application:getInstance has wrong number of arguments: 1, was expecting 0\n "},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(run(e.code), e.error) << e.code;
    }
}

TEST_F(DesktopBindingTest, ViewsFromScripts) {
    EXPECT_EQ(
        run("local view = cc.GLViewImpl:createWithRect('from script', {x = 0, y = 0, width = 200, height = 100})\n"
            "assert(tolua.type(view) == 'cc.GLViewImpl')"),
        "");
    // The pool still holds the view that the script made, so the pointer can be used until the
    // pool is cleared below.
    stage2d::GLViewImpl* view = stage2d::GLViewImpl::getCurrentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewName(), "from script");
    EXPECT_FLOAT_EQ(view->getFrameZoomFactor(), 1.0f);
    EXPECT_EQ(view->getFrameSize(), stage2d::Size(200, 100));
    // Lets go of this view before the next one is made; `view` is stale from here until it is
    // fetched again.
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();

    EXPECT_EQ(run("assert(cc.GLViewImpl:createWithRect('zoomed', {x = 0, y = 0, width = 200, height = 100}, 1.5))"),
              "");
    view = stage2d::GLViewImpl::getCurrentView();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->getFrameZoomFactor(), 1.5f);
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();

    EXPECT_EQ(run("assert(tolua.type(cc.GLViewImpl:create('plain')) == 'cc.GLViewImpl')"), "");
    ASSERT_NE(stage2d::GLViewImpl::getCurrentView(), nullptr);
    // Without a rectangle the view gets the default frame of 960 by 640.
    EXPECT_EQ(stage2d::GLViewImpl::getCurrentView()->getFrameSize(), stage2d::Size(960, 640));
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();

    // createWithRect takes two or three arguments, the third being the zoom, but its count message
    // names 2 in either direction.
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"cc.GLViewImpl:createWithRect('t')",
         "cc.GLViewImpl:createWithRect has wrong number of arguments: 1, was expecting 2\n "},
        {"cc.GLViewImpl:createWithRect('t', {x = 0, y = 0, width = 1, height = 1}, 1, false)",
         "cc.GLViewImpl:createWithRect has wrong number of arguments: 4, was expecting 2\n "},
        {"cc.GLViewImpl:createWithRect('t', 5)",
         "invalid arguments in function 'lua_stage2d_GLViewImpl_createWithRect'"},
        {"cc.GLViewImpl:create()", "cc.GLViewImpl:create has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.GLViewImpl:createWithFullScreen()",
         "cc.GLViewImpl:createWithFullScreen has wrong number of arguments: 0, was expecting 1\n "},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(run(e.code), e.error) << e.code;
    }
}

}  // namespace
