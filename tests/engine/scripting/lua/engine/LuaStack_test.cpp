/*
 * Runs Lua chunks, script files and registered Lua functions through the fixture's stack object,
 * checking both what comes back and how high the Lua stack L is afterwards. The handler tests turn
 * a Lua function into an id with functionId, push the arguments in order, then call by id with the
 * argument count. Results come back as an int, as an array or through a reader callback. Scripts
 * leave what they saw in globals, which global() hands back as text.
 */
#include <string>

#include "EngineFixture.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/String.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {
namespace {

using LuaStackTest = EngineTest;

// A result that is not a whole number gives 0 and is not cut down: 4.0 gives 4, but 2.5 gives 0
// and not 2. Strings follow the same rule, so '12' gives 12 and '1.5' gives 0. A return of 0 is
// therefore ambiguous: it stands for false, nil, a table, no result, a syntax error and a runtime
// error alike.
TEST_F(LuaStackTest, ExecuteStringTurnsTheChunkResultIntoAnInteger) {
    const struct {
        const char* code;
        int expected;
    } cases[] = {
        {"return 7", 7},     {"return true", 1},    {"return false", 0}, {"return 2.5", 0},
        {"return '12'", 12}, {"return '1.5'", 0},   {"return {}", 0},    {"return nil", 0},
        {"return 4.0", 4},   {"syntax error (", 0}, {"error('x')", 0},   {"local a = 1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stack->executeString(c.code), c.expected) << c.code;
        // Checked for the failing chunks too, so that an error message left on the stack would
        // show up here.
        EXPECT_EQ(lua_gettop(L), 0) << c.code;
    }
}

// The first error is raised before "__G__TRACKBACK__" exists and just gives 0. From then on the
// handler stores every error value it gets, so the length of `calls` tells how often it ran.
TEST_F(LuaStackTest, RuntimeErrorsGoToTheScriptsMessageHandlerOnce) {
    EXPECT_EQ(stack->executeString("error('silent')"), 0);
    ASSERT_EQ(stack->executeString("calls = {} function __G__TRACKBACK__(e) calls[#calls + 1] = e end"), 0);
    // The error value is a table, so reading calls[1].code as 5 below works only if the handler
    // gets the value itself and not a text made from it.
    EXPECT_EQ(stack->executeString("error({code = 5})"), 0);
    EXPECT_EQ(stack->executeString("return #calls == 1 and calls[1].code == 5"), 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, ExecuteScriptFilePrefersTheTextFileAndAcceptsEveryNameForm) {
    ScratchFolder folder;
    folder.write("both/main.lua", "return 1");
    folder.write("both/main.luac", "return 2");
    folder.write("compiled/main.luac", "return 3");
    for (const char* form : {"main", "main.lua", "main.luac"}) {
        EXPECT_EQ(stack->executeScriptFile((folder.file("both/") + form).c_str()), 1) << form;
        EXPECT_EQ(stack->executeScriptFile((folder.file("compiled/") + form).c_str()), 3) << form;
    }
    EXPECT_EQ(stack->executeScriptFile(folder.file("missing.lua").c_str()), 0);
    EXPECT_TRUE(logged("missing"));
}

TEST_F(LuaStackTest, SearchPathsAndReload) {
    // Each call adds "<folder>/?.lua" to the end of package.path, so folders are searched in the
    // order they were added.
    stack->addSearchPath("res");
    stack->addSearchPath("src");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    // Copied into a std::string before the stack is cleared, because the pointer from lua_tostring
    // is only good while Lua still holds the string.
    const std::string path = lua_tostring(L, -1);
    lua_settop(L, 0);
    const std::string tail = ";res/?.lua;src/?.lua";
    // Stops the test when the path is too short: the unsigned subtraction below would wrap and
    // substr would throw.
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);

    ScratchFolder folder;
    folder.write("counted.lua", "loads = (loads or 0) + 1 return true");
    stack->addSearchPath(folder.path().c_str());
    // The file counts its own runs in `loads`. Two calls of require run it once, as the second
    // finds the module in package.loaded; reload runs it again and brings the count to 2.
    EXPECT_EQ(stack->executeString("return require 'counted'"), 1);
    EXPECT_EQ(stack->executeString("require 'counted' return loads"), 1);
    EXPECT_EQ(stack->reload("counted"), 0);  // the require chunk returns nothing
    EXPECT_EQ(global("loads"), "2");
    // An empty or null module name gives 1, unlike the 0 of the reload that did run the file.
    EXPECT_EQ(stack->reload(""), 1);
    EXPECT_EQ(stack->reload(nullptr), 1);
}

TEST_F(LuaStackTest, FunctionIdsRunReallocateAndFailWithoutAFunction) {
    const int id = functionId("return function(a, b) seen = a .. ',' .. b return 9 end");
    stack->pushString("x");
    stack->pushInt(4);
    EXPECT_EQ(stack->executeFunctionByHandler(id, 2), 9);
    EXPECT_EQ(global("seen"), "x,4");
    EXPECT_EQ(lua_gettop(L), 0);

    // The new id is a second reference to the same Lua function. Removing the old id must not take
    // the function away from the new one, which is why the copy is called again after the removal.
    const int copy = stack->reallocateScriptHandler(id);
    EXPECT_NE(copy, id);
    stack->removeScriptHandler(id);
    EXPECT_FALSE(stack->pushFunctionByHandler(id));
    stack->pushString("y");
    stack->pushInt(5);
    EXPECT_EQ(stack->executeFunctionByHandler(copy, 2), 9);
    EXPECT_EQ(global("seen"), "y,5");

    // An id that names no function: nothing runs, nothing reports success.
    stack->pushInt(1);
    // The argument is used up although no function ran; otherwise the height below would be 1.
    EXPECT_EQ(stack->executeFunctionByHandler(id, 1), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(stack->reallocateScriptHandler(id), -1);
    __Array* results = __Array::create();
    EXPECT_EQ(stack->executeFunctionReturnArray(id, 0, 1, *results), 0);
    bool readerCalled = false;
    // The reader must not be called when there are no results to read, so a caller can't rely on
    // it to set its outputs.
    EXPECT_EQ(stack->executeFunction(id, 0, 1, [&](lua_State*, int) { readerCalled = true; }), 0);
    EXPECT_FALSE(readerCalled);
    EXPECT_TRUE(logged("does not reference a Lua function"));
    EXPECT_EQ(lua_gettop(L), 0);
}

// A handler run from inside a bound call emptied the stack under that call,
// taking its receiver and arguments (its result) with it.
TEST_F(LuaStackTest, HandlersLeaveTheStackAtTheHeightBelowTheirArguments) {
    const int id = functionId("return function(a) seen = (seen or 0) + (a or 1) return 1 end");
    const int failing = functionId("return function() error('no') end");
    struct Case {
        int handler;
        int arguments;
    };
    // The four cases are a normal call, a call with fewer arguments than the function names, a
    // function that raises, and an id other than the two made here. Each must take away exactly
    // its own arguments and leave the two values beneath them.
    for (const Case& c : {Case{id, 1}, Case{id, 0}, Case{failing, 2}, Case{9999, 1}}) {
        lua_pushstring(L, "receiver");  // the calling function's own values stay
        lua_pushinteger(L, 100);
        for (int i = 0; i < c.arguments; ++i) stack->pushInt(i + 7);
        stack->executeFunctionByHandler(c.handler, c.arguments);
        // A fatal check, since the reads at indexes 1 and 2 make sense only when both values are
        // still there.
        ASSERT_EQ(lua_gettop(L), 2) << c.handler << " " << c.arguments;
        EXPECT_STREQ(lua_tostring(L, 1), "receiver");
        EXPECT_EQ(lua_tointeger(L, 2), 100);
        lua_settop(L, 0);
    }
    EXPECT_EQ(global("seen"), "8");  // 7, then 1 without an argument
}

// The function returns true, 2, 'x', nil and a table. Taken from the top down, the nil and the
// table are left out, so the array holds 'x', 2 and true. The number arrives as a __Double
// although it was pushed as an integer.
TEST_F(LuaStackTest, ReturnArrayTakesResultsLastFirstAndKeepsTheStack) {
    const int id = functionId("return function(a) return true, a, 'x', nil, {} end");
    const int failing = functionId("return function() error('no') end");
    lua_pushinteger(L, 100);  // the caller's own value stays
    stack->pushInt(2);
    __Array* results = __Array::create();
    ASSERT_EQ(stack->executeFunctionReturnArray(id, 1, 5, *results), 1);
    // The casts below are unchecked and rely on this count and on the reversed order.
    ASSERT_EQ(results->count(), 3);
    EXPECT_EQ(static_cast<__String*>(results->getObjectAtIndex(0))->getCString(), std::string("x"));
    EXPECT_EQ(static_cast<__Double*>(results->getObjectAtIndex(1))->getValue(), 2.0);
    EXPECT_TRUE(static_cast<__Bool*>(results->getObjectAtIndex(2))->getValue());
    EXPECT_EQ(lua_gettop(L), 1);  // the arguments are used up, the caller's value stays
    EXPECT_EQ(lua_tointeger(L, 1), 100);

    // A failing function gives 0 and still uses up its argument, so only the caller's 100 stays.
    stack->pushInt(1);
    EXPECT_EQ(stack->executeFunctionReturnArray(failing, 1, 1, *results), 0);
    EXPECT_EQ(lua_gettop(L), 1);
}

// With 21 as the argument the results are 42 and 'two'. The first lies at -2 and the last at -1,
// and this reader pops both itself.
TEST_F(LuaStackTest, ReaderReceivesTheResultsOnTop) {
    const int id = functionId("return function(n) return n * 2, 'two' end");
    stack->pushLong(21);
    double number = 0;
    std::string text;
    ASSERT_EQ(stack->executeFunction(id, 1, 2,
                                     [&](lua_State* state, int count) {
                                         EXPECT_EQ(count, 2);
                                         number = lua_tonumber(state, -2);
                                         // The text has to be copied before the pop, after which
                                         // Lua may free it.
                                         text = lua_tostring(state, -1);
                                         lua_pop(state, 2);
                                     }),
              1);
    EXPECT_EQ(number, 42.0);
    EXPECT_EQ(text, "two");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, PushesKeepTheirNumberKinds) {
    // math.type names the number kind and gives nil for anything else, where type(v) takes over.
    // The count comes from select('#', ...), so nil arguments are counted too, even the last one.
    const int id = functionId(
        "return function(...) kinds = {} for i = 1, select('#', ...) do "
        "local v = select(i, ...) kinds[i] = math.type(v) or type(v) end "
        "kinds = table.concat(kinds, ' ') end");
    stack->pushInt(3);
    // The same value 3 reaches Lua as an integer from pushInt but as a float from pushLong.
    stack->pushLong(3);
    stack->pushFloat(1.5f);
    stack->pushBoolean(true);
    // A null pointer becomes nil, not an empty string.
    stack->pushString(nullptr);
    stack->pushString("a\0b", 3);
    stack->pushNil();
    stack->executeFunctionByHandler(id, 7);
    EXPECT_EQ(global("kinds"), "integer float float boolean nil string nil");
}

TEST_F(LuaStackTest, PrintFormatsWithTostringAndReleasePrintLogs) {
    // Lua's own tostring refuses a __tostring result that is no text; a
    // replaced tostring is checked by print itself.
    EXPECT_EQ(stack->executeString("return pcall(print, setmetatable({}, {__tostring = function() return {} end}))"),
              0);
    // The real tostring is put back inside the same chunk; pcall catches the error, so the line
    // that restores it is reached.
    EXPECT_EQ(stack->executeString("local saved = tostring tostring = function() return 1 end "
                                   "ok, err = pcall(print, 'x') tostring = saved"),
              0);
    EXPECT_EQ(global("ok"), "false");
    EXPECT_NE(global("err").find("'tostring' must return a string to 'print'"), std::string::npos);
    stack->executeString("release_print(1, nil, 'a')");
    EXPECT_TRUE(logged("[LUA-print] 1\tnil\ta"));
}

// Bound to Lua as `check`. The stack object travels as the closure's first upvalue, so the
// function needs no global to find it.
int assertFromScript(lua_State* L) {
    auto* stack = static_cast<LuaStack*>(lua_touserdata(L, lua_upvalueindex(1)));
    // When handleAssert raises, control goes straight to the script's pcall and nothing is pushed
    // here.
    lua_pushboolean(L, stack->handleAssert(lua_tostring(L, 1)));
    return 1;
}

TEST_F(LuaStackTest, HandleAssertRaisesOnlyInsideAScriptCall) {
    EXPECT_FALSE(stack->handleAssert("outside"));
    lua_pushlightuserdata(L, stack);
    // Takes the light userdata off the stack and makes it upvalue 1 of the closure, so it has to
    // be pushed first.
    lua_pushcclosure(L, assertFromScript, 1);
    lua_setglobal(L, "check");
    EXPECT_EQ(stack->executeString("local ok, e = pcall(check, 'boom') message = e return ok"), 0);
    EXPECT_NE(global("message").find("ASSERT FAILED ON LUA EXECUTE: boom"), std::string::npos);
}

TEST_F(LuaStackTest, LuaValuesBecomeTablesWithTheirKinds) {
    LuaValueDict inner{{"n", LuaValue::intValue(1)}};
    LuaValueDict dict{{"a", LuaValue::floatValue(0.5f)}, {"b", LuaValue::dictValue(inner)}};
    LuaValueArray array{LuaValue::stringValue("x"), LuaValue::booleanValue(false), LuaValue::arrayValue({})};
    // The script packs the shape of both tables into one line: 2 keys, the kinds of d.a and d.b.n,
    // then the array's length and its three elements. A lost key, a changed number kind or a
    // shifted index each changes the text.
    const int id = functionId(
        "return function(d, a) local keys = 0 for _ in pairs(d) do keys = keys + 1 end "
        "shape = keys .. ' ' .. math.type(d.a) .. ' ' .. math.type(d.b.n) .. ' ' .. #a .. ' ' .. a[1] .. ' ' "
        ".. tostring(a[2]) .. ' ' .. type(a[3]) end");
    stack->pushLuaValueDict(dict);
    stack->pushLuaValueArray(array);
    stack->executeFunctionByHandler(id, 2);
    EXPECT_EQ(global("shape"), "2 float integer 3 x false table");
}

}  // namespace
}  // namespace stage2d::test
