// The table cc.utils: findChildren in a plain script state, captureScreen in
// the script engine's own state with a director drawing into the test's GL
// context.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "BindingFixture.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "support/GLContext.h"

namespace {

// Matches come in the order the children were added: with names piece, board, piece the result is
// the first and the third node, at indexes 1 and 2.
TEST_F(BindingTest, UtilsFindChildrenListsMatchesInEnumerationOrder) {
    // A missing name or a first argument that isn't a node gives an empty table and raises no
    // error, so callers can take the length without a check.
    EXPECT_EQ(run(R"(
        local root = cc.Node:create()
        local a, b, c = cc.Node:create(), cc.Node:create(), cc.Node:create()
        a:setName('piece') b:setName('board') c:setName('piece')
        root:addChild(a) root:addChild(b) root:addChild(c)
        local found = cc.utils:findChildren(root, 'piece')
        assert(#found == 2 and found[1] == a and found[2] == c)
        assert(tolua.type(found[1]) == 'cc.Node')
        assert(#cc.utils:findChildren(root, 'nothing') == 0)
        assert(#cc.utils:findChildren(root, nil) == 0)
        -- Not a node: nothing is searched.
        assert(#cc.utils:findChildren({}, 'piece') == 0)
        assert(#cc.utils:findChildren(nil, 'piece') == 0)
    )"),
              "");
    // No director runs frames here to empty the pool, so the nodes made by create are let go by
    // hand.
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

// A view without a window: it reports itself ready and swaps nothing, which is enough for a
// director to accept it while drawing goes to the test's own GL context.
class FrameView : public stage2d::GLView {
public:
    // The same 16 by 8 as the offscreen target the capture test makes.
    FrameView() { setFrameSize(16, 8); }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return nullptr; }
};

class UtilsCaptureTest : public stage2d::test::GLContextTest {
protected:
    void SetUp() override {
        stage2d::test::GLContextTest::SetUp();
        // Set before the engine is fetched, since it applies to stacks created afterwards.
        stage2d::useScriptInterfaceForNewStacks();
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getStack()->getState();
        // The test owns the reference from new and gives it back in TearDown.
        view = new FrameView();
        director = stage2d::Director::getInstance();
        director->setOpenGLView(view);
        director->getEventDispatcher()->setEnabled(true);
        // Lets scripts build file names inside the scratch folder.
        lua_pushstring(L, folder.path().c_str());
        lua_setglobal(L, "scratch");
    }
    void TearDown() override {
        // Asking hasInstance first avoids creating a director just to release it. It goes before
        // the view and the script engine it was set up with.
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        view->release();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::setScriptRegistrations(nullptr);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs a chunk and returns its last value as text. The copy is made before the stack is
    // emptied, because Lua may free the string after that. An error comes back with a prefix, so
    // it fails the caller's comparison with its message visible.
    std::string global(const char* code) {
        if (luaL_dostring(L, code) != LUA_OK) return std::string("ERROR ") + lua_tostring(L, -1);
        std::string text = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, 0);
        return text;
    }

    stage2d::test::ScratchFolder folder;
    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    FrameView* view = nullptr;
    stage2d::Director* director = nullptr;
};

// The second request arrives while the first still waits for a frame, so it is dropped: no call,
// no file.
TEST_F(UtilsCaptureTest, HandlerRunsOnceAndADroppedCaptureNeverCallsItsOwn) {
    stage2d::test::OffscreenTarget target(16, 8);
    ASSERT_EQ(global(R"(
        calls = {}
        cc.utils:captureScreen(function(ok, path) calls[#calls + 1] = tostring(ok) .. ' ' .. path end,
                               scratch .. '/shot.png')
        cc.utils:captureScreen(function() calls[#calls + 1] = 'dropped' end, scratch .. '/dropped.png')
        return #calls)"),
              "0");
    // No frame is drawn here, so the event the pending capture waits for is sent by hand.
    director->getEventDispatcher()->dispatchCustomEvent("director_after_draw");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The result arrives through the scheduler some time later, so it is pumped until a call shows
    // up. The deadline keeps a lost result from hanging the test.
    while (global("return #calls") == "0" && std::chrono::steady_clock::now() < deadline) {
        director->getScheduler()->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more update gives a wrong second call the chance to show up.
    director->getScheduler()->update(0);
    EXPECT_EQ(global("return table.concat(calls, ';')"), "true " + folder.path().string() + "/shot.png");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "shot.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "dropped.png"));
    // Both functions were released: the registry of function ids holds neither.
    EXPECT_EQ(global("local n = 0 for _ in pairs(debug.getregistry().toluafix_refid_function_mapping or {}) do "
                     "n = n + 1 end return n"),
              "0");
}

}  // namespace
