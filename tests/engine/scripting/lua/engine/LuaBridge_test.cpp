/*
 * Calls registered C++ methods from Lua through LuaObjcBridge.callStaticMethod and checks the
 * success flag together with the result or error code. The fixture registers a "Shell" class whose
 * methods return a dictionary, a string, an empty value or throw. Further tests follow argument
 * conversion in both directions and the counted ids under which the bridge keeps Lua functions
 * alive.
 */
#include <gtest/gtest.h>

#include <lua.hpp>
#include <stdexcept>
#include <string>

#include "scripting/lua/bridge/LuaBridge.h"
#include "scripting/lua/bridge/PlatformClassRegistry.h"
#include "support/ScriptHarness.h"

namespace stage2d::test {
namespace {

class LuaBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        LuaObjcBridge::open(script.L);
        auto& registry = PlatformClassRegistry::instance();
        // The only Shell method registered in dictionary form; the others take no arguments. It
        // copies what it was given into received, so a test can inspect the converted arguments
        // after the call.
        registry.registerMethod("Shell", "describe", [this](const BridgeDictionary& arguments) {
            received = arguments;
            auto nested = std::make_shared<BridgeDictionary>();
            (*nested)["inner"].value = 7;
            BridgeValue result;
            // Covers four kinds of value at once: a bool, a float, a nested dictionary and a
            // description, which reaches Lua as plain text.
            result.value = std::make_shared<BridgeDictionary>(
                BridgeDictionary{{"flag", BridgeValue{true}},
                                 {"half", BridgeValue{0.5f}},
                                 {"nested", BridgeValue{nested}},
                                 {"list", BridgeValue{BridgeValue::Description{"(1, 2)"}}}});
            return result;
        });
        registry.registerMethod("Shell", "version", []() { return BridgeValue{std::string("1.0")}; });
        registry.registerMethod("Shell", "nothing", []() { return BridgeValue{}; });
        registry.registerMethod("Shell", "fail", []() -> BridgeValue { throw std::runtime_error("no disk"); });
    }
    // The registry is a shared instance and "describe" captures this, so the class must be removed
    // before the fixture is destroyed.
    void TearDown() override { PlatformClassRegistry::instance().unregisterClass("Shell"); }

    ScriptHarness script;
    BridgeDictionary received;
};

TEST_F(LuaBridgeTest, FailuresGiveFalseAndTheirCode) {
    // All three arguments must be present, even a nil one: leaving it out gives -1. An empty
    // method name gives -3, while an unknown one gives -5.
    const struct {
        const char* call;
        const char* code;
    } cases[] = {
        {"'Shell', 'version'", "-1"},
        {"'Shell', {}, nil", "-1"},
        {"'Nowhere', 'version', nil", "-2"},
        {"'Shell', '', nil", "-3"},
        {"'Shell', 'fail', nil", "-4"},
        {"'Shell', 'missing', nil", "-5"},
        // A table asks for the dictionary form, which "version" lacks.
        {"'Shell', 'version', {}", "-5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(script.run(std::string("return LuaObjcBridge.callStaticMethod(") + c.call + ")"),
                  (Results{"false", c.code}))
            << c.call;
}

TEST_F(LuaBridgeTest, ArgumentsAndResultsConvert) {
    // A third argument that is not a table, such as 5 or nil, selects the form without arguments.
    EXPECT_EQ(script.run("return LuaObjcBridge.callStaticMethod('Shell', 'version', 5)"), (Results{"true", "1.0"}));
    EXPECT_EQ(script.run("return LuaObjcBridge.callStaticMethod('Shell', 'nothing', nil)"), (Results{"true", "nil"}));
    EXPECT_EQ(script.run("local ok, r = LuaObjcBridge.callStaticMethod('Shell', 'describe',"
                         " {n = 1.5, ok = true, s = 'x', [3] = 'three', skip = {}, f = print})\n"
                         "return ok, r.flag, r.half, r.nested.inner, math.type(r.nested.inner), r.list"),
              (Results{"true", "true", "0.5", "7", "integer", "(1, 2)"}));
    EXPECT_EQ(std::get<float>(received.at("n").value), 1.5f);
    EXPECT_TRUE(std::get<bool>(received.at("ok").value));
    EXPECT_EQ(std::get<std::string>(received.at("s").value), "x");
    // The integer key 3 arrives as the string "3". The empty table is dropped, and the function
    // arrives as a positive integer id.
    EXPECT_EQ(std::get<std::string>(received.at("3").value), "three");
    EXPECT_EQ(received.count("skip"), 0u);
    EXPECT_GT(std::get<int>(received.at("f").value), 0);
}

TEST_F(LuaBridgeTest, KeptFunctionsShareAnIdAndGoWhenReleased) {
    lua_State* L = script.L;
    script.run("kept = function() return 'called' end");
    lua_getglobal(L, "kept");
    int count = 0;
    const int id = LuaBridge::retainLuaFunction(L, -1, &count);
    EXPECT_EQ(count, 1);
    // Retaining the same function again returns the same id and only raises its count, from 1 to
    // 2.
    EXPECT_EQ(LuaBridge::retainLuaFunction(L, -1, &count), id);
    EXPECT_EQ(count, 2);
    lua_settop(L, 0);

    // On success the answer is -1, the stack index of the pushed function; an unknown id gives 0
    // and pushes nothing.
    ASSERT_EQ(LuaBridge::pushLuaFunctionById(id), -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "called");
    lua_settop(L, 0);

    // The count goes 3, 2, 1, 0. At 0 the id is gone: it can no longer be pushed, and retaining it
    // again does not bring it back.
    EXPECT_EQ(LuaBridge::retainLuaFunctionById(id), 3);
    EXPECT_EQ(LuaBridge::releaseLuaFunctionById(id), 2);
    EXPECT_EQ(LuaBridge::releaseLuaFunctionById(id), 1);
    EXPECT_EQ(LuaBridge::releaseLuaFunctionById(id), 0);
    EXPECT_EQ(LuaBridge::pushLuaFunctionById(id), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(LuaBridge::retainLuaFunctionById(id), 0);
    EXPECT_EQ(LuaBridge::releaseLuaFunctionById(id + 100), 0);
}

}  // namespace
}  // namespace stage2d::test
