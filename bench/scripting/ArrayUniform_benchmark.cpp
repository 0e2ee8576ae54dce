// Array uniforms set from scripts: "setUniformLocationWithMatrix4fv" with 1,
// 16 and 256 matrices taken from a Lua table, one call per iteration (the
// first number alternates, so every call reaches GL past the program's value
// cache). items_per_second counts matrices: flat per-matrix cost shows as
// the same rate at every count. Run under a display:
//   xvfb-run -a build/release/bench/scripting/array_uniform_bench

#include <cstdio>
#include <cstdlib>
#include <string>

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include "bench/support/HiddenContext.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "renderer/gl/GLProgram.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"

namespace {

constexpr int kMaxMatrices = 256;

// A dynamic index keeps the whole array active.
const char* const kVertex = R"(
attribute vec4 a_position;
uniform mat4 u_matrices[256];
void main() { gl_Position = u_matrices[int(a_position.w)] * a_position; }
)";
const char* const kFragment = "void main() { gl_FragColor = vec4(1.0); }\n";

struct Setup {
    lua_State* L = nullptr;

    Setup() {
        ensureHiddenContext();
        stage2d::useScriptInterfaceForNewStacks();
        auto* engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getStack()->getState();
        lua_pushstring(L, kVertex);
        lua_setglobal(L, "vsh");
        lua_pushstring(L, kFragment);
        lua_setglobal(L, "fsh");
        // set(count) sets `count` matrices from one table of count x 16 numbers.
        const char* script =
            "p = cc.GLProgram:createWithByteArrays(vsh, fsh)\n"
            "p:retain()\n"
            "p:use()\n"
            "loc = p:getUniform('u_matrices').location\n"
            "local values = {}\n"
            "for i = 1, 256 * 16 do values[i] = (i % 17) * 0.25 end\n"
            "function set(count)\n"
            "  values[1] = 1 - values[1]\n"
            "  p:setUniformLocationWithMatrix4fv(loc, values, count)\n"
            "end\n";
        if (luaL_dostring(L, script) != LUA_OK) {
            std::fprintf(stderr, "bench script failed: %s\n", lua_tostring(L, -1));
            std::exit(1);
        }
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_SetMatrices(benchmark::State& run) {
    lua_State* L = setup().L;
    const auto count = run.range(0);
    for (auto _ : run) {
        lua_getglobal(L, "set");
        lua_pushinteger(L, count);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
            run.SkipWithError(lua_tostring(L, -1));
            lua_settop(L, 0);
            break;
        }
    }
    glFinish();
    run.SetItemsProcessed(run.iterations() * count);
}
BENCHMARK(BM_SetMatrices)->Name("setUniformLocationWithMatrix4fv")->Arg(1)->Arg(16)->Arg(kMaxMatrices);

}  // namespace

BENCHMARK_MAIN();
