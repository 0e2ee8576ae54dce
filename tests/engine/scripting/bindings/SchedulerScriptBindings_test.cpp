// Script timers: functions scheduled from scripts run at the scheduler's real
// ticks through the installed script engine, and stop once unscheduled.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "support/ScriptHarness.h"

namespace {

// Each test drives one scheduler by hand. The script's global s and the C++ member are the same
// object, so a function scheduled from a script runs when the test calls update.
class SchedulerScriptTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the engine is first asked for, because the registrations run while its stack
        // starts up and the next script already needs cc.Scheduler.
        stage2d::setScriptRegistrations(stage2d::registerScriptInterface);
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getStack()->getState();
        ASSERT_EQ(run("ticks = {} s = cc.Scheduler:new() s:retain()"), "");
        lua_getglobal(L, "s");
        // The userdata comes back as a void pointer, so it goes through Ref before the downcast to
        // the scheduler.
        scheduler = static_cast<stage2d::Scheduler*>(static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr)));
        lua_settop(L, 0);
    }
    void TearDown() override {
        // The script's retain is given back while the Lua state still exists; the engine goes
        // after it, then whatever is left in the pool.
        run("s:release()");
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        stage2d::setScriptRegistrations(nullptr);
    }

    std::string run(const std::string& code) {
        std::string error;
        if (luaL_dostring(L, code.c_str()) != LUA_OK)
            error = stage2d::test::ScriptHarness::withoutPosition(lua_tostring(L, -1));
        // The error text has been copied by now; the pointer from lua_tostring is good only while
        // its value stays on the stack.
        lua_settop(L, 0);
        return error;
    }

    // The ticks recorded so far, as "name:delta" joined by spaces.
    std::string ticks() {
        // Reading also empties the list, so each check sees just the ticks since the previous one.
        luaL_dostring(L, "local t = table.concat(ticks, ' ') ticks = {} return t");
        std::string out = lua_tostring(L, -1);
        lua_settop(L, 0);
        return out;
    }

    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    stage2d::Scheduler* scheduler = nullptr;
};

TEST_F(SchedulerScriptTest, ScriptFunctionsRunAtTheirIntervalUntilUnscheduled) {
    ASSERT_EQ(run("every = s:scheduleScriptFunc(function(dt) ticks[#ticks + 1] = 'every:' .. dt end, 0, false)\n"
                  "second = s:scheduleScriptFunc(function(dt) ticks[#ticks + 1] = 'second:' .. dt end, 1, false)\n"
                  "paused = s:scheduleScriptFunc(function() ticks[#ticks + 1] = 'paused' end, 0, true)\n"
                  "assert(math.type(every) == 'float' and every > 0 and second ~= every and paused ~= second)"),
              "");
    scheduler->update(0.25f);
    EXPECT_EQ(ticks(), "");  // a timer's first tick starts its clock
    // The one-second timer stands at 0.75 after this frame and at 1.25 after the next, where it
    // ticks once and is handed its interval, 1.0, not the frame's 0.5. The deltas are exact binary
    // fractions, so their printed text can be compared.
    scheduler->update(0.75f);
    scheduler->update(0.5f);
    EXPECT_EQ(ticks(), "every:0.75 second:1.0 every:0.5");

    EXPECT_EQ(run("s:unscheduleScriptEntry(every)"), "");
    scheduler->update(0.5f);
    scheduler->update(0.5f);
    EXPECT_EQ(ticks(), "second:1.0");
    // An id that belongs to no timer is accepted without an error.
    EXPECT_EQ(run("s:unscheduleScriptEntry(second) s:unscheduleScriptEntry(12345)"), "");
    // Two seconds would be enough for either removed timer to tick. The paused one is still
    // scheduled and stays silent too.
    scheduler->update(2.0f);
    EXPECT_EQ(ticks(), "");

    // A function unscheduling itself during its own tick runs once.
    ASSERT_EQ(run("once = s:scheduleScriptFunc(function(dt)\n"
                  "  ticks[#ticks + 1] = 'once' s:unscheduleScriptEntry(once) end, 0, false)"),
              "");
    // The first update starts the clock, the second runs the function, which removes itself, and
    // the third finds nothing to run.
    for (int i = 0; i < 3; ++i) scheduler->update(0.1f);
    EXPECT_EQ(ticks(), "once");
}

TEST_F(SchedulerScriptTest, CountsAndValuesThatDoNotConvert) {
    // The counts in these texts leave out the object before the colon: print and 0 make 2.
    EXPECT_EQ(run("s:scheduleScriptFunc(print, 0)"),
              "cc.Scheduler:scheduleScriptFunc has wrong number of arguments: 2, was expecting 3\n");
    EXPECT_EQ(run("s:unscheduleScriptEntry()"),
              "cc.Scheduler:unscheduleScriptEntry has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_NE(run("cc.Scheduler.scheduleScriptFunc(nil, print, 0, false)")
                  .find("in function 'lua_stage2d_Scheduler_scheduleScriptFunc'"),
              std::string::npos);
    // Nothing is scheduled (and nothing returned) when a value does not convert.
    EXPECT_EQ(run("assert(select('#', s:scheduleScriptFunc('f', 0, false)) == 0)\n"
                  "assert(select('#', s:scheduleScriptFunc(function() ticks[1] = 'no' end, 'x', false)) == 0)"),
              "");
    scheduler->update(0.1f);
    EXPECT_EQ(ticks(), "");
}

}  // namespace
