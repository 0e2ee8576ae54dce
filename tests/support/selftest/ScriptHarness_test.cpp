/*
 * Runs small chunks through the harness and compares results, error texts and stack height with
 * exact expectations. Each test makes its own state, except the table of prefixes, which calls a
 * static function and needs none.
 */
#include "support/ScriptHarness.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace stage2d::test {
namespace {

TEST(ScriptHarnessTest, ResultsReadAsTheirTostringTexts) {
    ScriptHarness script;
    // The doubled backslash hands Lua the escape for a zero byte. The expected string gives its
    // length, 3, because a plain literal would end after "a".
    EXPECT_EQ(script.run("return 1, 1.0, nil, 'a\\0b', true"),
              (Results{"1", "1.0", "nil", std::string("a\0b", 3), "true"}));
    // An assignment returns nothing, but x stays a global of the state and is read back by the
    // last run.
    EXPECT_EQ(script.run("x = 3"), Results{});
    // The stack is left as found, so runs do not see each other's values.
    EXPECT_EQ(lua_gettop(script.L), 0);
    script.setGlobal("bytes", std::string("\0\1", 2));
    EXPECT_EQ(script.run("return #bytes, x"), (Results{"2", "3"}));
}

TEST(ScriptHarnessTest, TheStateIsTheEnginesOne) {
    ScriptHarness script;
    // The compatibility layer and the pinned module path of createScriptState.
    EXPECT_EQ(script.run("return loadstring ~= nil, package.path, package.cpath"), (Results{"true", "?.lua", ""}));
}

TEST(ScriptHarnessTest, ErrorsComeWithoutThePositionPrefix) {
    ScriptHarness script;
    EXPECT_EQ(script.errorOf("error('plain')"), "plain");
    EXPECT_EQ(script.fullErrorOf("error('plain')"), "test:1: plain");
    EXPECT_EQ(script.errorOf("local t = nil\nreturn t.x"), "attempt to index a nil value (local 't')");
    // Level 0 tells error() to add no position, so there is no prefix to take off.
    EXPECT_EQ(script.errorOf("error('no position', 0)"), "no position");
    // A table has no string form for lua_tostring, so execute puts in its own text, which has no
    // colon and passes through unchanged.
    EXPECT_EQ(script.errorOf("error({})"), "(error object is not a string)");
    EXPECT_EQ(script.errorOf("return 1"), "");
    // This one fails while loading, before any of it runs, and comes back the same way as a
    // runtime error.
    EXPECT_EQ(script.errorOf("x = = 1"), "unexpected symbol near '='");
    EXPECT_EQ(lua_gettop(script.L), 0);
}

TEST(ScriptHarnessTest, WithoutPositionTakesOffOnlyALeadingPosition) {
    // A prefix needs a name without blanks, or a quoted chunk, then digits, a colon and a blank.
    // "name:x: y" and "test:: y" lack the digits; "attempt to call: 3: x" has blanks before its
    // first colon.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"test:12: x", "x"},
        {"[string \"f(1)\"]:1: bad value", "bad value"},
        {"[string \"a:1: b\"]:3: c", "c"},
        {"scripts/main.lua:40: boom: 2", "boom: 2"},
        {"test:1: inner.lua:2: x", "inner.lua:2: x"},  // only the outer one
        {"EloRate_UpdateResult: must 3 argument string", "EloRate_UpdateResult: must 3 argument string"},
        {"attempt to call: 3: x", "attempt to call: 3: x"},
        {"name:x: y", "name:x: y"},
        {"test:: y", "test:: y"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptHarness::withoutPosition(c.in), c.out) << c.in;
}

TEST(ScriptHarnessTest, ClosingEarlyIsSafe) {
    ScriptHarness script;
    script.close();
    // The second call finds L null, as the destructor will.
    script.close();
    EXPECT_EQ(script.fullErrorOf("return 1"), "(state closed)");
}

}  // namespace
}  // namespace stage2d::test
