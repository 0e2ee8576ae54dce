/*
 * Drives timers, schedulers and the async task pool through their script functions and compares
 * the error text that comes back, which is empty when the script ran through. One test hands a
 * timer made in C++ to a script and watches a C++ counter; the others let scripts make or fetch
 * the objects. Calls that return their object are checked with rawequal, so the result must be the
 * same proxy and not just an equal one. The autorelease pool and the shared task pool outlive a
 * test, so the tests that fill them clean them up.
 */
#include "BindingFixture.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/Scheduler.h"
#include "core/base/Timer.h"
#include "foundation/base/AutoreleasePool.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"

namespace {

TEST_F(BindingTest, TimerFunctionsReachTheEngineTimer) {
    auto* scheduler = new stage2d::Scheduler();
    auto* timer = new stage2d::TimerTargetCallback();
    int calls = 0;
    timer->initWithCallback(
        scheduler, [&](float) { ++calls; }, this, "key", 1, 0, 0);
    // The timer is pushed under its base class, whose functions the script calls, so the pointer
    // is cast to that base first.
    object_to_luaval(L, "cc.Timer", static_cast<stage2d::Timer*>(timer));
    lua_setglobal(L, "timer");
    // 0.5 and 2 are exact in floating point, so plain equality holds.
    EXPECT_EQ(run("timer:setupTimerWithInterval(0.5, 3, 1)\n"
                  "assert(timer:getInterval() == 0.5)\n"
                  "assert(rawequal(timer:setInterval(2), timer) and timer:getInterval() == 2)\n"
                  "assert(not timer:isAborted())\n"
                  "timer:setAborted()\n"
                  "assert(timer:isAborted())\n"
                  "timer:trigger(0.1)"),
              "");
    // Setting the timer up runs nothing, and trigger calls the callback even though the timer was
    // aborted just before, so the count is 1.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(run("timer:setupTimerWithInterval(0.5, 'three', 1)"),
              "invalid arguments in function 'lua_stage2d_Timer_setupTimerWithInterval'");
    EXPECT_EQ(run("timer:getInterval(1)"), "cc.Timer:getInterval has wrong number of arguments: 1, was expecting 0 \n");
    // The timer goes first, since it was set up with a pointer to the scheduler.
    timer->release();
    scheduler->release();
}

TEST_F(BindingTest, SchedulersMadeByScriptsAreTheirOwn) {
    EXPECT_EQ(run("local s = cc.Scheduler:new()\n"
                  "assert(tolua.type(s) == 'cc.Scheduler')\n"
                  "assert(s:getTimeScale() == 1)\n"
                  "assert(rawequal(s:setTimeScale(2), s) and s:getTimeScale() == 2)\n"
                  "s:removeAllFunctionsToBePerformedInEngineThread()"),
              "");
    EXPECT_EQ(run("cc.Scheduler:new():setTimeScale('fast')"),
              "invalid arguments in function 'lua_stage2d_Scheduler_setTimeScale'");
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(BindingTest, TaskPoolsFromScripts) {
    EXPECT_EQ(run("a = cc.AsyncTaskPool:getInstance()\n"
                  "assert(rawequal(a, cc.AsyncTaskPool:getInstance()))\n"
                  "assert(rawequal(a:stopTasks(1), a))\n"
                  "-- a type outside the three is refused by the pool, not used as an index\n"
                  "assert(rawequal(a:stopTasks(7), a) and rawequal(a:stopTasks(-1), a))\n"
                  "local own = cc.AsyncTaskPool:new()\n"
                  "assert(not rawequal(own, a))\n"
                  "own:stopTasks(0)\n"
                  "own = nil\n"
                  "collectgarbage()  -- the collector stops and deletes the script's own pool\n"
                  "cc.AsyncTaskPool:destroyInstance()\n"
                  "-- the proxy kept across the destroy reaches the stopped pool, not freed memory\n"
                  "assert(rawequal(a:stopTasks(0), a))\n"
                  "assert(rawequal(cc.AsyncTaskPool:getInstance(), a))"),
              "");
    // Destroyed from the engine's side (as the director's purge does) while the script holds it.
    stage2d::AsyncTaskPool::destroyInstance();
    // The global a still holds the proxy from the first script, so this call goes through a proxy
    // older than the destroy.
    EXPECT_EQ(run("assert(rawequal(a:stopTasks(2), a))"), "");
    EXPECT_EQ(run("cc.AsyncTaskPool:getInstance():stopTasks()"),
              "cc.AsyncTaskPool:stopTasks has wrong number of arguments: 0, was expecting 1 \n");
    EXPECT_EQ(run("cc.AsyncTaskPool:getInstance():stopTasks('io')"),
              "invalid arguments in function 'lua_stage2d_AsyncTaskPool_stopTasks'");
    // The two failing calls above fetched the shared pool again, so it is destroyed once more for
    // the next test.
    stage2d::AsyncTaskPool::destroyInstance();
}

}  // namespace
