#include "scripting/lua/ScriptState.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

namespace stage2d {
namespace {

// Runs `code` in a fresh state; returns "" on success, else the error message.
// The chunk's results are left in `results` as strings (tostring of each).
struct Chunk {
    lua_State* L = createScriptState();
    ~Chunk() { lua_close(L); }

    std::string run(const char* code, std::string* firstResult = nullptr) {
        lua_settop(L, 0);
        if (luaL_loadstring(L, code) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            return lua_tostring(L, -1);
        if (firstResult != nullptr) *firstResult = luaL_tolstring(L, 1, nullptr);
        return "";
    }
};

TEST(ScriptStateTest, CompatibilityNamesOf51ScriptsWork) {
    Chunk chunk;
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return package.loaders == package.searchers and #package.loaders >= 4", "true"},
        {"return select('#', unpack({1, 2, 3}))", "3"},
        {"return loadstring('return 6 * 7')()", "42"},
        {"return table.maxn({1, 2, nil, 7, [10.5] = 1, x = 2})", "10.5"},
        {"return table.maxn({[1] = 1, [9] = 'a', [-20] = 0})", "9"},
        {"return math.type(table.maxn({[3] = 1}))", "integer"},
        {"return table.maxn({})", "0"},
        {"return math.log10(1000)", "3.0"},
    };
    for (const Case& c : cases) {
        std::string result;
        EXPECT_EQ(chunk.run(c.code, &result), "") << c.code;
        EXPECT_EQ(result, c.expected) << c.code;
    }
}

TEST(ScriptStateTest, ModuleMakesItsTableTheCallersEnvironment) {
    Chunk chunk;
    std::string result;
    ASSERT_EQ(chunk.run(R"(
        local loader = load([[
            module("game.util", package.seeall)
            value = 5
            function twice() return value * 2 + #tostring(1) end
        ]])
        loader()
        local m = package.loaded["game.util"]
        assert(m == game.util, "reachable under its dotted global name")
        assert(m._NAME == "game.util" and m._PACKAGE == "game." and m._M == m)
        assert(rawget(_G, "value") == nil, "globals of the module stay in the module")
        return m.twice()
    )", &result), "");
    EXPECT_EQ(result, "11");

    EXPECT_NE(chunk.run("module('m2') print('hidden')").find("global 'print'"), std::string::npos)
        << "without package.seeall the globals are out of sight";
    std::string fromC;
    ASSERT_EQ(chunk.run("local ok, e = pcall(module, 'm4') return e", &fromC), "");
    EXPECT_NE(fromC.find("'module' not called from a Lua function"), std::string::npos) << fromC;
}

TEST(ScriptStateTest, PackagePathIsPinnedWhateverTheEnvironmentSays) {
    ::setenv("LUA_PATH_5_3", "/usr/share/lua/5.3/?.lua", 1);
    ::setenv("LUA_PATH", "/usr/share/lua/5.3/?.lua", 1);
    ::setenv("LUA_CPATH", "/usr/lib/x86_64-linux-gnu/lua/5.3/?.so", 1);
    Chunk chunk;
    ::unsetenv("LUA_PATH_5_3");
    ::unsetenv("LUA_PATH");
    ::unsetenv("LUA_CPATH");
    std::string path, cpath;
    ASSERT_EQ(chunk.run("return package.path", &path), "");
    ASSERT_EQ(chunk.run("return package.cpath", &cpath), "");
    EXPECT_EQ(path, kPinnedPackagePath);
    EXPECT_EQ(cpath, "");
    // All standard libraries are open.
    std::string all;
    ASSERT_EQ(chunk.run("return type(io.open) .. type(os.time) .. type(utf8.char) .. "
                        "type(coroutine.wrap) .. type(debug.traceback) .. type(string.pack)",
                        &all),
              "");
    EXPECT_EQ(all, "functionfunctionfunctionfunctionfunctionfunction");
}

}  // namespace
}  // namespace stage2d
