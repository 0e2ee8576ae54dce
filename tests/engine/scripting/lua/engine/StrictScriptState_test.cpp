// Games that make unknown names an error: _G (or package, or a component's
// table) gets a metatable whose __index raises. Every read of script state
// the engine makes runs in a protected call: a look-up through __index still
// works, and one that raises is reported as a script function's error would
// be (to "__G__TRACKBACK__" when the game has one), never through Lua's panic
// handler, which would end the program.

#include <string>

#include "EngineFixture.h"
#include "scripting/lua/ComponentLua.h"
#include "scripting/lua/tolua/tolua.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {
namespace {

// The common "strict" pattern: reading an unset global raises, setting one works.
constexpr const char* kStrictGlobals =
    "setmetatable(_G, {__index = function(_, name) error('undefined global ' .. tostring(name), 2) end,\n"
    "                  __newindex = rawset})";

class StrictScriptStateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tolua_open(L);
        tolua_usertype(L, "cc.ComponentLua");  // as the component's group declares it
        lua_settop(L, 0);
    }

    // The errors the game's message handler received, joined by "|" ("" when none).
    std::string reported() {
        stack->executeString("reportedText = table.concat(reported, '|')");
        lua_pushglobaltable(L);
        lua_getfield(L, -1, "reportedText");
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(none)";
        lua_settop(L, 0);
        stack->executeString("reported = {}");
        return text;
    }
};

TEST_F(StrictScriptStateTest, StrictGlobalsWithoutAMessageHandlerStillGetTheirCalls) {
    ASSERT_EQ(stack->executeString(kStrictGlobals), 0);
    // No "__G__TRACKBACK__": looking it up raises before every call.
    EXPECT_EQ(stack->executeString("return 5"), 5);
    const int handler = functionId("return function(a) calls = (rawget(_G, 'calls') or 0) + a return calls end");
    stack->pushInt(2);
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 1), 2);
    EXPECT_EQ(stack->executeString("function present() return 7 end"), 0);
    EXPECT_EQ(stack->executeGlobalFunction("present"), 7);
    EXPECT_EQ(stack->executeGlobalFunction("absent"), 0);  // the look-up raised: an error, silent without a handler
    EXPECT_FALSE(engine->parseConfig(LuaEngine::ConfigType::NONE, "{}"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(StrictScriptStateTest, ALookUpThatRaisesIsReportedAsAScriptError) {
    ASSERT_EQ(stack->executeString("reported = {}\n"
                                   "function __G__TRACKBACK__(e) reported[#reported + 1] = tostring(e) end\n"
                                   "function __onParseConfig(kind, text) return text == 'yes' end"),
              0);
    ASSERT_EQ(stack->executeString(kStrictGlobals), 0);
    EXPECT_EQ(stack->executeGlobalFunction("absent"), 0);
    EXPECT_NE(reported().find("undefined global absent"), std::string::npos);
    EXPECT_TRUE(engine->parseConfig(LuaEngine::ConfigType::NONE, "yes"));
    EXPECT_EQ(reported(), "");

    // The package tables too: a loaded-module table that raises on an
    // unknown name, and a package table whose "path" reads through __index.
    ScratchFolder folder;
    folder.write("mod.lua", "return 'loaded'");
    ASSERT_EQ(stack->executeString("setmetatable(package.loaded, {__index = function(_, name)\n"
                                   "  error('no module ' .. name) end})"),
              0);
    EXPECT_EQ(stack->reload("never"), 0);
    EXPECT_NE(reported().find("no module never"), std::string::npos);
    ASSERT_EQ(stack->executeString("setmetatable(package.loaded, nil)\n"
                                   "local path = package.path package.path = nil\n"
                                   "setmetatable(package, {__index = function(_, k)\n"
                                   "  if k == 'path' then return path end error('no ' .. k) end})"),
              0);
    stack->addSearchPath(folder.path().c_str());
    EXPECT_EQ(stack->executeString("return require('mod') == 'loaded'"), 1);
    EXPECT_EQ(reported(), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(StrictScriptStateTest, AComponentTableThatRaisesOnUnknownKeys) {
    ScratchFolder folder;
    // update is the table's own; onEnter comes through __index (which still
    // works); onExit is unknown, so its look-up raises.
    folder.write("strict.lua",
                 "local functions = {onEnter = function(self) steps = steps .. 'enter;' end}\n"
                 "return setmetatable({update = function(self, dt) steps = steps .. 'update;' end},\n"
                 "  {__index = function(_, key)\n"
                 "    return functions[key] or error('no member ' .. key) end})");
    ASSERT_EQ(stack->executeString("steps = '' reported = {}\n"
                                   "function __G__TRACKBACK__(e) reported[#reported + 1] = tostring(e) end"),
              0);
    ComponentLua* component = ComponentLua::create(folder.file("strict.lua"));
    component->retain();
    ASSERT_TRUE(component->isLoaded());
    component->onEnter();
    component->update(0.5f);
    component->onExit();
    EXPECT_EQ(global("steps"), "enter;update;");
    EXPECT_NE(reported().find("no member onExit"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
    component->release();
}

}  // namespace
}  // namespace stage2d::test
