// The script engine's two hot paths against their plain Lua peers:
//  - a script calling a bound method (in the engine's own state, with the
//    whole script interface) 10^6 times, against the same loop calling a
//    plain lua_CFunction stored on the same class;
//  - an engine event delivered to a script handler through the handler
//    registry (LuaEngine::sendEvent) 10^5 times, against lua_pcall of the same
//    Lua function straight from C.

#include <benchmark/benchmark.h>

#include <string>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Ref.h"
#include "foundation/script/ScriptEngineManager.h"
#include "platform/FileUtils.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace {

class Target : public stage2d::Ref {};

int plainIsAbsolutePath(lua_State* L) {
    auto* self = static_cast<stage2d::FileUtils*>(tolua_tousertype(L, 1, nullptr));
    size_t size = 0;
    const char* path = lua_tolstring(L, 2, &size);
    lua_pushboolean(L, self->isAbsolutePath(std::string(path, size)));
    return 1;
}

stage2d::LuaEngine* engine() {
    static stage2d::LuaEngine* instance = [] {
        stage2d::useScriptInterfaceForNewStacks();
        auto* made = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(made);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        lua_State* L = made->getStack()->getState();
        luaL_getmetatable(L, "cc.FileUtils");
        lua_pushcfunction(L, plainIsAbsolutePath);
        lua_setfield(L, -2, "plainIsAbsolutePath");
        lua_settop(L, 0);
        return made;
    }();
    return instance;
}

void callLoop(benchmark::State& state, const char* method) {
    constexpr int kCalls = 1000000;
    const std::string code = std::string("local fu = cc.FileUtils:getInstance() for i = 1, ") + std::to_string(kCalls) +
                             " do fu:" + method + "('/usr/share') end return 1";
    stage2d::LuaEngine* e = engine();
    for (auto _ : state) {
        if (e->executeString(code.c_str()) != 1) {
            state.SkipWithError("the loop failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_BoundMethodFromScript(benchmark::State& state) { callLoop(state, "isAbsolutePath"); }
void BM_PlainCFunctionFromScript(benchmark::State& state) { callLoop(state, "plainIsAbsolutePath"); }

constexpr int kEvents = 100000;
constexpr const char* kHandler = "return function(name) if name == 'enter' then entered = entered + 1 end end";

void BM_NodeEventToScriptHandler(benchmark::State& state) {
    stage2d::LuaEngine* e = engine();
    lua_State* L = e->getStack()->getState();
    e->executeString("entered = 0");
    luaL_dostring(L, kHandler);
    const int handler = toluafix_ref_function(L, -1, 0);
    lua_settop(L, 0);
    auto* target = new Target();
    stage2d::ScriptHandlerMgr::getInstance()->addObjectHandler(target, handler, stage2d::ScriptHandlerType::NODE);
    int action = stage2d::kNodeOnEnter;
    stage2d::ScriptObjectEventData data(target, &action);
    stage2d::ScriptEvent event(stage2d::ScriptEventKind::NODE, &data);
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i) e->sendEvent(&event);
    state.SetItemsProcessed(state.iterations() * kEvents);
    stage2d::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(target);
    target->release();
}

void BM_PlainPcallOfTheHandler(benchmark::State& state) {
    lua_State* L = engine()->getStack()->getState();
    engine()->executeString("entered = 0");
    luaL_dostring(L, kHandler); /* handler */
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i) {
            lua_pushvalue(L, 1);
            lua_pushliteral(L, "enter");
            lua_pcall(L, 1, 1, 0);
            lua_pop(L, 1);
        }
    state.SetItemsProcessed(state.iterations() * kEvents);
    lua_settop(L, 0);
}

// One tick in which every script timer unschedules itself, per timer; the
// empty tick (0 timers) is the fixed cost to subtract.
void BM_SelfUnschedulingScriptTimers(benchmark::State& state) {
    stage2d::LuaEngine* e = engine();
    lua_State* L = e->getStack()->getState();
    const std::string setUp =
        "local s, ids = timerScheduler, {} for i = 1, " + std::to_string(state.range(0)) +
        " do ids[i] = s:scheduleScriptFunc(function() s:unscheduleScriptEntry(ids[i]) end, 0, false)"
        " end return 1";
    for (auto _ : state) {
        state.PauseTiming();
        auto* scheduler = new stage2d::Scheduler();
        object_to_luaval(L, "cc.Scheduler", scheduler);
        lua_setglobal(L, "timerScheduler");
        if (e->executeString(setUp.c_str()) != 1) {
            state.SkipWithError("the set-up failed");
            break;
        }
        scheduler->update(0.0f);  // a new timer starts counting at its first tick
        state.ResumeTiming();
        scheduler->update(0.1f);
        state.PauseTiming();
        e->executeString("timerScheduler = nil");
        scheduler->release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finding a method a bound class inherits (a layer's `retain`, two classes
// up), against a rawget of a function from a plain table: the loop bodies
// differ only in that look-up.
constexpr int kLookUps = 1000000;

void lookUpLoop(benchmark::State& state, const std::string& prologue, const std::string& lookUp) {
    const std::string code =
        prologue + " local f for i = 1, " + std::to_string(kLookUps) + " do f = " + lookUp + " end return f and 1 or 0";
    stage2d::LuaEngine* e = engine();
    for (auto _ : state) {
        if (e->executeString(code.c_str()) != 1) {
            state.SkipWithError("the loop failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookUps);
}

void BM_InheritedMethodLookUp(benchmark::State& state) { lookUpLoop(state, "local o = cc.Layer:create()", "o.retain"); }
// The same on an object that scripts stored a field on (its peer is asked first).
void BM_InheritedMethodLookUpWithPeer(benchmark::State& state) {
    lookUpLoop(state, "local o = cc.Layer:create() o.score = 1", "o.retain");
}
void BM_RawgetFromPlainTable(benchmark::State& state) {
    lookUpLoop(state, "local o = {retain = print}", "rawget(o, 'retain')");
}

BENCHMARK(BM_InheritedMethodLookUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InheritedMethodLookUpWithPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawgetFromPlainTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfUnschedulingScriptTimers)->Arg(0)->Arg(1000)->Arg(5000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoundMethodFromScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCFunctionFromScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeEventToScriptHandler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPcallOfTheHandler)->Unit(benchmark::kMillisecond);

}  // namespace
