/*
 * Checks how extra native modules join the list that openNativeModules works through, using small
 * openers registered under test names. A registered entry is not tied to one Lua state: it stays
 * listed until removed, so the fixture takes the test names out after each test. The tests cover
 * order, replacement, removal and an opener that raises an error.
 */
#include "game/modules/NativeModules.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>

#include "scripting/lua/GlobalModule.h"
#include "support/ScriptHarness.h"

namespace stage2d {
namespace {

using test::Results;
using test::ScriptHarness;

int openShell(lua_State* L) {
    static const luaL_Reg functions[] = {{"platform",
                                          [](lua_State* s) {
                                              lua_pushstring(s, "desktop");
                                              return 1;
                                          }},
                                         {nullptr, nullptr}};
    openGlobalModule(L, "ShellNative", functions);
    return 1;
}

// Uses the same module name as openShell but returns a different text, so a script can tell which
// opener ran.
int openShellAgain(lua_State* L) {
    static const luaL_Reg functions[] = {{"platform",
                                          [](lua_State* s) {
                                              lua_pushstring(s, "replaced");
                                              return 1;
                                          }},
                                         {nullptr, nullptr}};
    openGlobalModule(L, "ShellNative", functions);
    return 1;
}

// The module name arrives as the opener's first argument, which is how "Broken" gets into the
// message. luaL_error does not return, so no module is left behind.
int openBroken(lua_State* L) { return luaL_error(L, "cannot open %s", lua_tostring(L, 1)); }

class NativeModulesTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so no entry leaks into the next test. Removing a
    // name that is not listed just returns false.
    void TearDown() override {
        removeNativeModule("ShellNative");
        removeNativeModule("Broken");
    }
};

TEST_F(NativeModulesTest, AModuleFromAboveOpensAfterTheGamesOwn) {
    // Counted before anything is added, so the test holds however many modules the game itself
    // has.
    const size_t own = nativeModules().size();
    addNativeModule({"ShellNative", openShell});
    const auto modules = nativeModules();
    ASSERT_EQ(modules.size(), own + 1);
    EXPECT_STREQ(modules.back().name, "ShellNative");

    ScriptHarness script;
    ASSERT_TRUE(openNativeModules(script.L)) << lua_tostring(script.L, -1);
    // A successful open must leave the stack balanced; a failed one leaves its error message on
    // top.
    EXPECT_EQ(lua_gettop(script.L), 0);
    EXPECT_EQ(script.run("return ShellNative.platform(), require('ShellNative') == ShellNative, type(Xiangqi)"),
              (Results{"desktop", "true", "table"}));

    // Adding a name again replaces the opener in place; removing takes it out.
    addNativeModule({"ShellNative", openShellAgain});
    EXPECT_EQ(nativeModules().size(), own + 1);
    script.close();  // luaproc opens in one state at a time
    ScriptHarness second;
    ASSERT_TRUE(openNativeModules(second.L));
    EXPECT_EQ(second.run("return ShellNative.platform()"), (Results{"replaced"}));
    EXPECT_TRUE(removeNativeModule("ShellNative"));
    EXPECT_FALSE(removeNativeModule("ShellNative"));
    EXPECT_EQ(nativeModules().size(), own);
}

TEST_F(NativeModulesTest, AFailingOpenerStopsWithItsMessageAndKeepsTheOthersOpen) {
    // Broken is added first on purpose: opening stops there, so ShellNative stays nil, while
    // EloRate, opened earlier, remains usable.
    addNativeModule({"Broken", openBroken});
    addNativeModule({"ShellNative", openShell});
    ScriptHarness script;
    ASSERT_FALSE(openNativeModules(script.L));
    EXPECT_EQ(ScriptHarness::withoutPosition(lua_tostring(script.L, -1)), "cannot open Broken");
    // Drops the error message so that the script starts on an empty stack.
    lua_settop(script.L, 0);
    EXPECT_EQ(script.run("return type(EloRate), type(ShellNative)"), (Results{"table", "nil"}));
}

}  // namespace
}  // namespace stage2d
