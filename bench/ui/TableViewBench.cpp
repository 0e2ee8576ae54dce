// A table view of 1,000, 10,000 and 100,000 rows of 40 points fed by a Lua
// data source that reuses cells through dequeueCell, scrolled a few points
// every frame (turning at the ends). No GL: the scroll update only places
// cells. Reports:
//   BM_TableScroll   CPU per frame of the scroll update, the data source's
//                    script calls included (should stay flat from 1k to 100k)
//   BM_TableReload   reloadData, with "ns_per_row" (should stay flat)
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "ui/extension/table/TableView.h"

namespace stage2d {
namespace {

constexpr float kStep = 3.0f;

lua_State* scriptState() {
    static lua_State* s_state = [] {
        setScriptRegistrations([](lua_State* state) {
            registerScriptInterface(state);
            register_optional_modules(state);
        });
        LuaEngine* engine = LuaEngine::getInstance();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        return engine->getLuaStack()->getState();
    }();
    return s_state;
}

// A 320 x 200 table of `rows` rows from a script data source, retained.
extension::TableView* scriptTable(long rows) {
    lua_State* L = scriptState();
    const std::string code = R"(
        local rows = )" + std::to_string(rows) +
                             R"(
        local tv = cc.TableView:create({width = 320, height = 200})
        tv:registerScriptHandler(function(t, idx) return 320, 40 end, 6)
        tv:registerScriptHandler(function(t, idx)
            local cell = t:dequeueCell()
            if not cell then
                cell = cc.TableViewCell:new()
                cell:setContentSize({width = 320, height = 40})
            end
            return cell
        end, 7)
        tv:registerScriptHandler(function(t) return rows end, 8)
        tv:reloadData()
        tv:retain()
        return tv)";
    if (luaL_dostring(L, code.c_str()) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    extension::TableView* table = nullptr;
    luaval_to_object<extension::TableView>(L, -1, "cc.TableView", &table);
    lua_settop(L, 0);
    PoolManager::getInstance()->getCurrentPool()->clear();
    return table;
}

void BM_TableScroll(benchmark::State& state) {
    extension::TableView* table = scriptTable(static_cast<long>(state.range(0)));
    const float top = table->minContainerOffset().y;
    float step = kStep;
    for (auto _ : state) {
        Vec2 offset = table->getContentOffset() + Vec2(0.0f, step);
        if (offset.y > 0.0f || offset.y < top) {
            step = -step;
            offset.y += 2 * step;
        }
        table->setContentOffset(offset);
        PoolManager::getInstance()->getCurrentPool()->clear();  // the frame's end
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
    state.counters["cells"] = static_cast<double>(table->usedCells().size());
    table->release();
}

void BM_TableReload(benchmark::State& state) {
    const long rows = static_cast<long>(state.range(0));
    extension::TableView* table = scriptTable(rows);
    for (auto _ : state) {
        table->reloadData();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    table->release();
}

BENCHMARK(BM_TableScroll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableReload)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stage2d
