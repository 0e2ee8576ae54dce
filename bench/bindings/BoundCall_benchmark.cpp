// The cost of one generated bound call against a hand-written lua_CFunction
// doing the same work, both reached the same way (a method on the class), and
// of the common kinds of bound call (getter, setter, table argument, object
// argument) against the floor: a bare C function call from Lua (math.abs kept
// in a local), so that what the binding adds is read off directly.

#include <benchmark/benchmark.h>

#include <string>

#include "lua_stage2d_auto.h"
#include "platform/FileUtils.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/ScriptInterface.h"

namespace {

int handWrittenIsAbsolutePath(lua_State* L) {
    auto* self = static_cast<stage2d::FileUtils*>(tolua_tousertype(L, 1, nullptr));
    size_t size = 0;
    const char* path = lua_tolstring(L, 2, &size);
    lua_pushboolean(L, self->isAbsolutePath(std::string(path, size)));
    return 1;
}

lua_State* newState() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    stage2d::registerScriptInterface(L);
    lua_getglobal(L, "cc");
    lua_getfield(L, -1, "FileUtils");
    lua_getmetatable(L, -1);
    lua_pushcfunction(L, handWrittenIsAbsolutePath);
    lua_setfield(L, -2, "handWrittenIsAbsolutePath");
    lua_settop(L, 0);
    return L;
}

// Runs `code`, a chunk whose argument is the number of calls to make.
void runChunk(benchmark::State& state, const std::string& code) {
    lua_State* L = newState();
    luaL_loadstring(L, code.c_str());
    const int callsPerRun = 10000;
    for (auto _ : state) {
        lua_pushvalue(L, 1);
        lua_pushinteger(L, callsPerRun);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * callsPerRun);
    lua_close(L);
}

void runLoop(benchmark::State& state, const char* method) {
    runChunk(state, std::string("local fu = cc.FileUtils:getInstance()\n"
                                "local n = ...\n"
                                "for i = 1, n do fu:") +
                        method + "('/usr/share') end");
}

void BM_GeneratedBoundCall(benchmark::State& state) { runLoop(state, "isAbsolutePath"); }
void BM_HandWrittenCall(benchmark::State& state) { runLoop(state, "handWrittenIsAbsolutePath"); }

// A table argument may run script code while it is converted, so these calls
// also check their receiver (and object arguments) alive before the engine call.
void BM_GeneratedCallWithTableArgument(benchmark::State& state) {
    runChunk(state,
             "local node, p = cc.Node:create(), {x = 1, y = 2}\n"
             "for i = 1, ... do node:setPosition(p) end");
}
// The node is a child of the other first: a node's parent can only be the
// node that holds it, and a call that is refused (and logs a line) measures
// something else.
void BM_GeneratedCallWithObjectArgument(benchmark::State& state) {
    runChunk(state,
             "local node, other = cc.Node:create(), cc.Node:create()\n"
             "other:addChild(node)\n"
             "for i = 1, ... do node:setParent(other) end");
}

// A hand-written binding as the engine registers it (the class's function
// table), with a reference-counted receiver: node:getPosition pushes two numbers.
void BM_HandWrittenBindingCall(benchmark::State& state) {
    runChunk(state,
             "local node = cc.Node:create()\n"
             "for i = 1, ... do node:getPosition() end");
}

// The floor: a C function that does next to nothing, called from the same loop.
void BM_BareCFunctionCall(benchmark::State& state) {
    runChunk(state,
             "local abs = math.abs\n"
             "for i = 1, ... do abs(-1.5) end");
}

// A getter and a setter on a reference-counted receiver, method look-up included.
void BM_GeneratedGetter(benchmark::State& state) {
    runChunk(state,
             "local node = cc.Node:create()\n"
             "for i = 1, ... do node:getPositionX() end");
}
// The same getter on an object of a derived class (what a script moving
// sprites calls): the receiver's type is a kind of the method's class.
void BM_GeneratedGetterOnDerivedClass(benchmark::State& state) {
    runChunk(state,
             "local node = cc.ParallaxNode:create()\n"
             "for i = 1, ... do node:getPositionX() end");
}
void BM_GeneratedSetter(benchmark::State& state) {
    runChunk(state,
             "local node = cc.Node:create()\n"
             "for i = 1, ... do node:setPositionX(1.5) end");
}

BENCHMARK(BM_BareCFunctionCall);
BENCHMARK(BM_GeneratedGetter);
BENCHMARK(BM_GeneratedGetterOnDerivedClass);
BENCHMARK(BM_GeneratedSetter);
BENCHMARK(BM_GeneratedBoundCall);
BENCHMARK(BM_HandWrittenCall);
BENCHMARK(BM_GeneratedCallWithTableArgument);
BENCHMARK(BM_GeneratedCallWithObjectArgument);
BENCHMARK(BM_HandWrittenBindingCall);

}  // namespace
