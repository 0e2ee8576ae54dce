/*
 * Checks that openGlobalModule publishes a list of C functions as one Lua table, reachable as a
 * global and through require alike. openAnswerModule plays the opener; the tests call it on a
 * fresh ScriptHarness state, clear the stack, then let Lua code report what it sees.
 */
#include "scripting/lua/GlobalModule.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include "support/ScriptHarness.h"

namespace stage2d {
namespace {

int answer(lua_State* L) {
    lua_pushinteger(L, 42);
    return 1;
}

int openAnswerModule(lua_State* L) {
    static const luaL_Reg functions[] = {{"answer", answer}, {nullptr, nullptr}};
    openGlobalModule(L, "Answers", functions);
    return 1;
}

TEST(GlobalModuleTest, OpensOneTableAsGlobalAndRequirable) {
    test::ScriptHarness script;
    lua_pushinteger(script.L, 7);  // something below, to see that only the table is added
    ASSERT_EQ(openAnswerModule(script.L), 1);
    EXPECT_EQ(lua_gettop(script.L), 2);
    EXPECT_TRUE(lua_istable(script.L, -1));
    lua_settop(script.L, 0);
    EXPECT_EQ(script.run("return Answers.answer(), require('Answers') == Answers, package.loaded.Answers == Answers"),
              (test::Results{"42", "true", "true"}));
}

TEST(GlobalModuleTest, ATableAlreadyThereIsExtendedAndAnythingElseReplaced) {
    test::ScriptHarness script;
    // The table found keeps its own fields, but an equal name is overwritten: answer changes from
    // a string to the C function.
    script.run("Answers = {kept = 'yes', answer = 'old'}");
    openAnswerModule(script.L);
    lua_settop(script.L, 0);
    EXPECT_EQ(script.run("return Answers.kept, Answers.answer()"), (test::Results{"yes", "42"}));

    // A string cannot take fields, so a new table replaces it.
    script.run("Answers = 'not a table'");
    openAnswerModule(script.L);
    lua_settop(script.L, 0);
    EXPECT_EQ(script.run("return type(Answers), Answers.answer(), package.loaded.Answers == Answers"),
              (test::Results{"table", "42", "true"}));
}

}  // namespace
}  // namespace stage2d
