// The script engine's stack with the whole script interface, as the program
// makes it: the registrations run in the stack's start-up, and the global
// class "ScriptHandlerMgr" registers handlers for engine objects.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <typeinfo>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "renderer/image/Image.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "support/ScriptHarness.h"

namespace {

// Starts the engine the way the program does, with the script interface installed for new stacks,
// and takes down the process-wide singletons after each test so that no handler or registration
// carries over.
class ScriptEngineStackTest : public testing::Test {
protected:
    void SetUp() override {
        // An entry that no registration makes, planted before start-up: its absence later shows
        // that the map was emptied and not just added to.
        luaTypeByTypeInfoName["stale"] = "cc.Stale";
        stage2d::useScriptInterfaceForNewStacks();
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        // Whatever start-up left in the pool goes now, so the tests run on a stack that something
        // other than the pool keeps alive.
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        L = engine->getStack()->getState();
    }
    void TearDown() override {
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::setScriptRegistrations(nullptr);
    }

    // "" or the error without its position.
    std::string errorOf(const char* code) {
        if (luaL_dostring(L, code) == LUA_OK) {
            lua_settop(L, 0);
            return "";
        }
        // Copied into a string before the stack is cleared, since Lua may free the text once it is
        // popped.
        std::string error = stage2d::test::ScriptHarness::withoutPosition(lua_tostring(L, -1));
        lua_settop(L, 0);
        return error;
    }

    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

TEST_F(ScriptEngineStackTest, TheStackRegistersTheInterfaceAndRefillsTheTypeMap) {
    EXPECT_EQ(luaTypeByTypeInfoName.count("stale"), 0u);
    EXPECT_EQ(luaTypeByTypeInfoName.at(typeid(stage2d::Image).name()), "cc.Image");
    // A script result of true comes back from executeString as 1.
    EXPECT_EQ(engine->executeString("return type(cc.Image) == 'table' and type(ScriptHandlerMgr) == 'table'"
                                    " and tolua.type(ScriptHandlerMgr:getInstance()) == 'ScriptHandlerMgr'"),
              1);
    // The packaged loader sits right after the preload searcher.
    EXPECT_EQ(engine->executeString("return #package.loaders == 5 and package.loaders[1] == package.searchers[1]"), 1);
}

TEST_F(ScriptEngineStackTest, ScriptsRegisterHandlersForEngineObjects) {
    ASSERT_EQ(errorOf("image = cc.Image:new() mgr = ScriptHandlerMgr:getInstance()\n"
                      "assert(rawequal(mgr:registerScriptHandler(image, function(o, m) fired = m end, 7), 7))"),
              "");
    lua_getglobal(L, "image");
    auto* image = static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr));
    lua_settop(L, 0);
    auto* registry = stage2d::ScriptHandlerMgr::getInstance();
    const auto control = static_cast<stage2d::ScriptHandlerType>(7);
    const int handler = registry->getObjectHandler(image, control);
    // A handler of 0 means that none is registered for this object and type.
    ASSERT_NE(handler, 0);

    // The value travels by pointer through the event data to the script function, which stores its
    // second argument in fired; the 1 read back below is this one. The data and the event must
    // live until sendEvent returns.
    int mask = 1;
    stage2d::ScriptObjectEventData data(image, &mask);
    stage2d::ScriptEvent event(stage2d::ScriptEventKind::CONTROL, &data);
    engine->sendEvent(&event);
    EXPECT_EQ(engine->executeString("return fired"), 1);

    EXPECT_EQ(errorOf("mgr:unregisterScriptHandler(image, 7)"), "");
    EXPECT_EQ(registry->getObjectHandler(image, control), 0);
    // Unregistering also drops the stack's reference to the function, so the old handler number no
    // longer finds one.
    EXPECT_FALSE(engine->getStack()->pushFunctionByHandler(handler));

    EXPECT_EQ(errorOf("mgr:registerScriptHandler(image, function() end, 8) mgr:removeObjectAllHandlers(image)"), "");
    EXPECT_EQ(registry->getObjectHandler(image, static_cast<stage2d::ScriptHandlerType>(8)), 0);
    // A nil object is passed over without an error.
    EXPECT_EQ(errorOf("mgr:registerScriptHandler(nil, function() end, 8)"), "");

    const std::string wrongKind = errorOf("mgr:registerScriptHandler(image, 'f', 8)");
    EXPECT_NE(wrongKind.find("error in function 'registerScriptHandler'"), std::string::npos) << wrongKind;
    // The function is argument 3 because the manager before the colon counts as argument 1 and the
    // image as 2.
    EXPECT_NE(wrongKind.find("#3"), std::string::npos) << wrongKind;
    EXPECT_NE(errorOf("mgr:removeObjectAllHandlers(image, 1)").find("removeObjectAllHandlers"), std::string::npos);
    EXPECT_NE(errorOf("ScriptHandlerMgr.registerScriptHandler(nil, image, function() end, 8)")
                  .find("invalid 'scriptHanlderMgr'"),
              std::string::npos);
}

}  // namespace
