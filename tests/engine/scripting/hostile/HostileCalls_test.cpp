// Calls every function registered for scripts with hostile arguments (wrong
// types, NaN, infinities, huge numbers and strings, cyclic and huge tables,
// the receiver itself) on live objects, on objects made with "new" and on
// objects whose engine object is gone. A Lua error is a fine answer; a
// sanitizer report or a crash fails the test. The calls are made by
// hostile_calls.lua beside this file; each test below is one share of the
// classes, so that each ctest entry stays short.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "engine/scripting/ProgramSceneFixture.h"
#include "support/Paths.h"
#include "support/ScratchHome.h"

namespace {

struct Share {
    const char* group;  // "cc", "ccui", "other" (every other module) or "functions" (plain functions)
    int part;
    int parts;
};

std::string shareName(const testing::TestParamInfo<Share>& info) {
    return std::string(info.param.group) + "_" + std::to_string(info.param.part + 1) + "_of_" +
           std::to_string(info.param.parts);
}

// The scene fixture of the binding tests with the program's hooks (what the
// calls reach through them runs as in the program), with whatever the calls
// write (files, preferences, caches) landing in a scratch folder, never in
// the build or the user's folders.
class HostileCalls : public ProgramSceneTest, public testing::WithParamInterface<Share> {
protected:
    stage2d::test::ScratchHome home;
};

TEST_P(HostileCalls, NoFunctionCrashesOrCorruptsMemory) {
    const Share share = GetParam();
    const auto driver = stage2d::test::sourceDir() / "tests/engine/scripting/hostile/hostile_calls.lua";
    const auto inventory = stage2d::test::binaryDir() / "tests/engine/scripting/hostile/binding_inventory.lua";
    ASSERT_EQ(luaL_loadfile(L, driver.c_str()), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
    lua_getfield(L, -1, "run");
    lua_pushstring(L, inventory.c_str());
    lua_pushstring(L, share.group);
    lua_pushinteger(L, share.part);
    lua_pushinteger(L, share.parts);
    ASSERT_EQ(lua_pcall(L, 4, 1, 0), LUA_OK) << lua_tostring(L, -1);

    lua_getfield(L, -1, "missing");
    const std::string missing = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_getfield(L, -1, "summary");
    const std::string summary = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_getfield(L, -1, "functions");
    const lua_Integer functions = lua_tointeger(L, -1);
    lua_pop(L, 2);

    // What the descriptions promise must be there to be called.
    EXPECT_EQ(missing, "");
    EXPECT_GT(functions, 0);
    std::printf("%s\n", summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shares, HostileCalls,
                         testing::Values(Share{"cc", 0, 12}, Share{"cc", 1, 12}, Share{"cc", 2, 12}, Share{"cc", 3, 12},
                                         Share{"cc", 4, 12}, Share{"cc", 5, 12}, Share{"cc", 6, 12}, Share{"cc", 7, 12},
                                         Share{"cc", 8, 12}, Share{"cc", 9, 12}, Share{"cc", 10, 12},
                                         Share{"cc", 11, 12}, Share{"ccui", 0, 3}, Share{"ccui", 1, 3},
                                         Share{"ccui", 2, 3}, Share{"other", 0, 1}, Share{"functions", 0, 1}),
                         shareName);

}  // namespace
