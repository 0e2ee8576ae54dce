/*
 * Checks the Lua state that ScriptHarness opens for scripts: names from Lua 5.1 that 5.3 dropped,
 * the old module function, and a package path the process environment cannot change. Snippets run
 * through the harness, which returns their results as strings, so the expected values are text.
 */
#include "scripting/lua/ScriptState.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "support/ScriptHarness.h"

namespace stage2d {
namespace {

// table.maxn yields the largest positive numeric key, not a length: in {1, 2, nil, 7, [10.5] = 1}
// the 7 sits at index 4, and 10.5 wins.
TEST(ScriptStateTest, CompatibilityNamesOf51ScriptsWork) {
    test::ScriptHarness chunk;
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
        EXPECT_EQ(chunk.run(c.code), test::Results{c.expected}) << c.code;
    }
}

TEST(ScriptStateTest, ModuleMakesItsTableTheCallersEnvironment) {
    test::ScriptHarness chunk;
    // The result 11 is value * 2 = 10 plus the length of "1"; tostring is found only because
    // package.seeall lets the module see the globals.
    EXPECT_EQ(chunk.run(R"(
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
    )"),
              test::Results{"11"});

    EXPECT_NE(chunk.errorOf("module('m2') print('hidden')").find("global 'print'"), std::string::npos)
        << "without package.seeall the globals are out of sight";
    // Here pcall, a C function, calls module directly, so there is no Lua caller whose environment
    // could be replaced.
    const test::Results fromC = chunk.run("local ok, e = pcall(module, 'm4') return e");
    ASSERT_EQ(fromC.size(), 1u);
    EXPECT_NE(fromC[0].find("'module' not called from a Lua function"), std::string::npos) << fromC[0];
}

TEST(ScriptStateTest, PackagePathIsPinnedWhateverTheEnvironmentSays) {
    ::setenv("LUA_PATH_5_3", "/usr/share/lua/5.3/?.lua", 1);
    ::setenv("LUA_PATH", "/usr/share/lua/5.3/?.lua", 1);
    ::setenv("LUA_CPATH", "/usr/lib/x86_64-linux-gnu/lua/5.3/?.so", 1);
    // Lua reads these variables while the package library opens, so they must be set before the
    // harness is built; they are unset right after to keep them from later tests.
    test::ScriptHarness chunk;
    ::unsetenv("LUA_PATH_5_3");
    ::unsetenv("LUA_PATH");
    ::unsetenv("LUA_CPATH");
    EXPECT_EQ(chunk.run("return package.path, package.cpath"), (test::Results{kPinnedPackagePath, ""}));
    // All standard libraries are open.
    EXPECT_EQ(chunk.run("return type(io.open) .. type(os.time) .. type(utf8.char) .. "
                        "type(coroutine.wrap) .. type(debug.traceback) .. type(string.pack)"),
              test::Results{"functionfunctionfunctionfunctionfunctionfunction"});
}

}  // namespace
}  // namespace stage2d
