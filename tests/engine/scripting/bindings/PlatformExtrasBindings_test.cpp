/*
 * Checks how scripts see the desktop application and the touches of a GL view. A minimal
 * application object stands behind the device queries, and the view is made by a script, then
 * fetched in C++ to be fed touches directly. The script reads the touch list back before, during
 * and after them.
 */
#include <cstdint>

#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/GLViewImpl.h"

namespace {

class DesktopGame : public stage2d::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class PlatformExtrasTest : public BindingTest {
protected:
    // Empties the current autorelease pool after each case, so that what a case left there is not
    // carried into the next one.
    void TearDown() override { stage2d::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(PlatformExtrasTest, TheDesktopIsNoHandheldAndTheViewListsItsTouches) {
    // Nothing uses `game` by name: it is here to be constructed, so that getInstance() has an
    // application to hand to the script.
    DesktopGame game;
    EXPECT_EQ(script.run("local app = cc.Application:getInstance() return app:isIOS64bit(), app:is64BitIOSDevice()"),
              (stage2d::test::Results{"false", "false"}));
    EXPECT_EQ(run("cc.Application:getInstance():isIOS64bit(1)"),
              "cc.Application:isIOS64bit has wrong number of arguments: 1, was expecting 0 \n");

    tolua_usertype(L, "cc.Touch");  // as the touch class's group declares it
    ASSERT_EQ(run("view = cc.GLViewImpl:createWithRect('touches', {x = 0, y = 0, width = 200, height = 100})\n"
                  "assert(#view:getAllTouches() == 0)"),
              "");
    stage2d::GLViewImpl* view = stage2d::GLViewImpl::getCurrentView();
    ASSERT_NE(view, nullptr);
    // Parallel arrays, one entry per touch: touch 7 begins at (10, 30) and touch 9 at (20, 40).
    intptr_t ids[] = {7, 9};
    float xs[] = {10, 20};
    float ys[] = {30, 40};
    view->handleTouchesBegin(2, ids, xs, ys);
    // The list is fetched twice and its first entries compared with rawequal: a touch that is
    // still down must come back as the same Lua object, not as a second proxy that is merely
    // equal.
    EXPECT_EQ(script.run("local touches = view:getAllTouches() local t = touches[1]\n"
                         "return #touches, tolua.type(t), rawequal(t, view:getAllTouches()[1])"),
              (stage2d::test::Results{"2", "cc.Touch", "true"}));
    // The view was made through cc.GLViewImpl, yet the message names cc.GLView, the class
    // getAllTouches is bound on.
    EXPECT_EQ(run("view:getAllTouches(1)"),
              "cc.GLView:getAllTouches has wrong number of arguments: 1, was expecting 0 \n");
    // Ends the touches by the ids they began with, which must leave the list empty again.
    view->handleTouchesEnd(2, ids, xs, ys);
    EXPECT_EQ(script.run("return #view:getAllTouches()"), (stage2d::test::Results{"0"}));
}

}  // namespace
