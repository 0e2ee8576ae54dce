/*
 * Tests the OSNative Lua module by running short chunks in the script engine's own state and
 * comparing their first result as text. The module's calls end in shared objects that outlive a
 * single test: the table of OSNativeServices functions, the shared GameKitWrapper and the shared
 * ShareAirDrop instance. SetUp and TearDown clear the services table; a test that installs one of
 * the other two has to put null back itself. The leave listener is driven from both sides, set by
 * Lua and called from C++.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include "FakeServices.h"
#include "app/services/OSNative.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "support/ScratchFolder.h"
#include "support/ScriptHarness.h"

namespace stage2d {
namespace {

// The module opened in the script engine's own state, as the shell opens it.
class OSNativeTest : public testing::Test {
protected:
    void SetUp() override {
        engine = LuaEngine::getInstance();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getState();
        // The final 0 tells luaL_requiref not to set the global, so the global the tests rely on
        // comes from the module's opener. The call leaves the module on the stack, hence the pop.
        luaL_requiref(L, "OSNative", luaopen_OSNative, 0);
        lua_pop(L, 1);
        // Starts each test from the defaults used when no service is installed.
        setOSNativeServices({});
    }
    void TearDown() override {
        // Forget any handler: the next test's engine is a new state.
        if (leaveListenerHandler() != -1) run("OSNative.setLeaveListener(nil)");
        setOSNativeServices({});
        // The managers go after the chunk above, which still needs the engine and its state.
        ScriptHandlerMgr::destroyInstance();
        ScriptEngineManager::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs a chunk; its first result as text, or the error with "ERROR: " before it.
    std::string run(const std::string& code) {
        // The chunk runs only if it compiled; either failure leaves its message on top of the
        // stack. One result is requested, so a chunk that returns nothing gives "nil" and extra
        // results are dropped.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            std::string error = "ERROR: " + test::ScriptHarness::withoutPosition(lua_tostring(L, -1));
            lua_settop(L, 0);
            return error;
        }
        // luaL_tolstring also accepts booleans, nil and numbers, so true reads "true". The text is
        // copied up to its first zero byte, which is why chunks that deal with zero bytes compare
        // in Lua and return a boolean or a length. The copy must come before lua_settop, which
        // drops the Lua string.
        std::string text = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, 0);
        return text;
    }

    LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

TEST_F(OSNativeTest, ModuleTableIsGlobalAndLoaded) {
    EXPECT_EQ(run("return OSNative == package.loaded.OSNative and OSNative == require('OSNative')"), "true");
    // The chunk returns the first name that is not a function, otherwise the number of entries in
    // the table. "29" therefore means that all the listed names exist and that the table holds
    // nothing else; a new function has to be added to the list and the count.
    EXPECT_EQ(run(R"(local names = {'isNetworkOpen','showGames','showRank','getFileData','submitScore','shareFile',
        'hasRated','rateNow','showRate','openUrl','showHome','getAppUrl','isAppInstalled','getLocalizedFileName',
        'getUTF8LocaleString','getPlayerId','getPlayerName','startLocation','stopLocation','getLocation',
        'getGPSDistance','getNetworkType','getBatteryLevel','startRecord','stopRecord','playVoice','isVoicePlaying',
        'checkUpdate','setLeaveListener'}
        local count = 0
        for _, f in pairs(OSNative) do count = count + 1 end
        for _, n in ipairs(names) do if type(OSNative[n]) ~= 'function' then return n end end
        return count)"),
              "29");
    // A global of another type is a name conflict.
    EXPECT_EQ(run("package.loaded.OSNative = nil; OSNative = 5; return 1"), "1");
    // The opener raises the conflict as a Lua error, so it is called directly under lua_pcall,
    // which leaves the message on the stack.
    lua_pushcfunction(L, luaopen_OSNative);
    ASSERT_NE(lua_pcall(L, 0, 1, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "name conflict for module 'OSNative'");
    lua_settop(L, 0);
}

TEST_F(OSNativeTest, LeaveListenerKeepsOneHandler) {
    // Before any handler, leaving calls nothing.
    EXPECT_EQ(leaveListenerHandler(), -1);
    callLeaveListener();

    EXPECT_EQ(run("calls = {} OSNative.setLeaveListener(function() calls[#calls + 1] = 'first' end) return 1"), "1");
    const int first = leaveListenerHandler();
    EXPECT_GT(first, 0);
    EXPECT_EQ(run("OSNative.setLeaveListener(function() calls[#calls + 1] = 'second' end) return 1"), "1");
    // Setting a listener replaces the one before, and a call does not use it up: two calls give
    // "second" twice and never "first".
    callLeaveListener();
    callLeaveListener();
    EXPECT_EQ(run("return table.concat(calls, ',')"), "second,second");
    EXPECT_EQ(lua_gettop(L), 0);

    // The argument count is checked before anything changes.
    const int second = leaveListenerHandler();
    EXPECT_EQ(run("OSNative.setLeaveListener()"),
              "ERROR: Illegal param num for setLeaveListener, required 1, provided 0");
    EXPECT_EQ(run("OSNative.setLeaveListener(print, print)"),
              "ERROR: Illegal param num for setLeaveListener, required 1, provided 2");
    EXPECT_EQ(leaveListenerHandler(), second);

    // nil releases the handler and stores 0: leaving then calls nothing.
    EXPECT_EQ(run("OSNative.setLeaveListener(nil) return 1"), "1");
    EXPECT_EQ(leaveListenerHandler(), 0);
    callLeaveListener();
    // Still the two entries from before, so leaving after nil added none.
    EXPECT_EQ(run("return #calls"), "2");
}

TEST_F(OSNativeTest, FileDataAndDistance) {
    test::ScratchFolder folder;
    // The length 4 is needed, as a plain literal would end at the first zero and only "a" would be
    // written.
    const std::string path = folder.write("zeros.bin", std::string("a\0b\0", 4));
    lua_pushstring(L, path.c_str());
    lua_setglobal(L, "path");
    EXPECT_EQ(run("local s = OSNative.getFileData(path) return #s == 4 and s == 'a\\0b\\0'"), "true");
    // A missing file and a missing argument both give an empty string, not nil or an error.
    EXPECT_EQ(run("return OSNative.getFileData(path .. '.missing') == ''"), "true");
    EXPECT_EQ(run("return OSNative.getFileData() == ''"), "true");

    // The ".0" shows that the distance is a float, even when it is zero.
    EXPECT_EQ(run("return OSNative.getGPSDistance(116.4, 39.9, 116.4, 39.9)"), "0.0");
    // One degree of latitude is about 111319.49 metres. Adding 0.5 gives 111319.99, and floor
    // makes that 111319, so this rounds to the nearest metre.
    EXPECT_EQ(run("return math.floor(OSNative.getGPSDistance(10, 45, 10, 46) + 0.5)"), "111319");
    // Arguments that are not numbers read as 0.
    EXPECT_EQ(run("return OSNative.getGPSDistance('x', {}, nil, 0)"), "0.0");
}

TEST_F(OSNativeTest, LocationReadsTheSharedInstance) {
    // Before a position has arrived, the numbers are 0 and the address is empty.
    EXPECT_EQ(run("local lon, lat, alt, address = OSNative.getLocation() "
                  "return string.format('%g %g %g [%s]', lon, lat, alt, address)"),
              "0 0 0 []");

    auto state = std::make_shared<test::FakeLocationState>();
    ShareAirDrop::installInstance(std::make_unique<ShareAirDrop>(std::make_unique<test::FakeLocationService>(state)));
    EXPECT_EQ(run("OSNative.startLocation() return 1"), "1");
    EXPECT_EQ(state->starts, 1);
    // Longitude, latitude, altitude. The point lies inside the box where shiftToChinaGrid applies,
    // so Lua reads 116.40324 and 39.90940 instead of 116.397 and 39.908; the altitude stays 12.
    // The update also asks for a geocode, which the fake stores.
    ShareAirDrop::getInstance()->didUpdateLocations({{116.397, 39.908, 12}});
    // at(0) throws if no geocode was requested, which fails the test cleanly. The country takes 6
    // bytes in UTF-8. The next text is cut to 4 bytes, one 3-byte character and a zero, so the
    // address has 6 + 4 = 10 bytes and must reach Lua past the zero.
    state->geocodes.at(0)({PlaceMark{"中国", std::string("北\0京", 4), "", "", "", ""}}, "");
    EXPECT_EQ(run("local lon, lat, alt, address = OSNative.getLocation() "
                  "return string.format('%.5f %.5f %g %d', lon, lat, alt, #address)"),
              "116.40324 39.90940 12 10");
    EXPECT_EQ(run("OSNative.stopLocation() OSNative.shareFile('/tmp/x.png') return 1"), "1");
    EXPECT_EQ(state->stops, 1);
    // The plain path given by Lua arrives at the back end as a file URL.
    EXPECT_EQ(state->shared, std::vector<std::vector<std::string>>{{"file:///tmp/x.png"}});
    ShareAirDrop::installInstance(nullptr);
}

TEST_F(OSNativeTest, SettingsAndVoiceGoThroughTheInstalledServices) {
    // Without the services: the key itself, false, the store link, nothing.
    EXPECT_EQ(run("return OSNative.getUTF8LocaleString('msgRateTitle')"), "msgRateTitle");
    EXPECT_EQ(run("return OSNative.getUTF8LocaleString() == ''"), "true");
    EXPECT_EQ(run("return OSNative.hasRated()"), "false");
    EXPECT_EQ(run("return OSNative.getAppUrl():sub(1, 14)"), "macappstore://");
    EXPECT_EQ(run("return OSNative.isVoicePlaying()"), "false");
    // Calling an empty std::function throws, so the module has to check for a missing service
    // before each of these calls.
    EXPECT_EQ(run("OSNative.rateNow() OSNative.showRate() OSNative.startRecord('a') OSNative.stopRecord() "
                  "OSNative.playVoice('b') OSNative.checkUpdate() return 1"),
              "1");

    // The functions below refer to this local, so they must not be called once the test body has
    // ended; TearDown replaces them.
    std::vector<std::string> calls;
    OSNativeServices services;
    services.hasRated = [] { return true; };
    services.rateNow = [&] { calls.push_back("rateNow"); };
    services.showRate = [&] { calls.push_back("showRate"); };
    services.getAppUrl = [] { return std::string("https://example.org/app"); };
    services.getLocalizedFileName = [](const std::string& name, const std::string& ext) { return name + "_CN." + ext; };
    services.getUTF8LocaleString = [](const std::string& key) { return key == "hello" ? "你好" : key; };
    services.startRecord = [&](const std::string& path) { calls.push_back("record " + path); };
    services.stopRecord = [&] { calls.push_back("stop"); };
    services.playVoice = [&](const std::string& url) { calls.push_back("play " + url); };
    services.isVoicePlaying = [] { return true; };
    setOSNativeServices(services);

    EXPECT_EQ(run("return OSNative.getUTF8LocaleString('hello')"), "你好");
    EXPECT_EQ(run("return OSNative.getLocalizedFileName('strings', 'xml')"), "strings_CN.xml");
    EXPECT_EQ(run("return OSNative.getAppUrl()"), "https://example.org/app");
    EXPECT_EQ(run("return tostring(OSNative.hasRated()) .. tostring(OSNative.isVoicePlaying())"), "truetrue");
    // A number is taken in its text form.
    EXPECT_EQ(run("OSNative.rateNow() OSNative.showRate() OSNative.startRecord(12) OSNative.stopRecord() "
                  "OSNative.playVoice('file:///v.wav') return 1"),
              "1");
    EXPECT_EQ(calls, (std::vector<std::string>{"rateNow", "showRate", "record 12", "stop", "play file:///v.wav"}));
}

TEST_F(OSNativeTest, GameServiceCallsReachTheSharedWrapper) {
    test::FakeGameKit kit;
    kit.state->authenticated = true;
    GameKitWrapper::installSharedWrapper(kit.make());
    EXPECT_EQ(run("OSNative.submitScore(1500, 'rating') OSNative.submitScore(7.9, 'x') return 1"), "1");
    // 7.9 has no exact integer form and arrives as 0; it is not cut to 7.
    EXPECT_EQ(kit.state->scores, (std::vector<std::pair<int64_t, std::string>>{{1500, "rating"}, {0, "x"}}));
    EXPECT_EQ(run("OSNative.showRank() return 1"), "1");  // no director: posted work runs at once
    // The wrapper's own post waits in the kit's queue, so the view is counted only after this.
    kit.runQueued();
    EXPECT_EQ(kit.state->views, 1);
    // The login has no alias. run() would show a Lua nil as "nil", so this is the text "null".
    EXPECT_EQ(run("return OSNative.getPlayerName()"), "null");
    GameKitWrapper::installSharedWrapper(nullptr);

    // The desktop: no game service, so the ranking is a warning.
    EXPECT_EQ(run("return type(OSNative.getPlayerId()) .. type(OSNative.getBatteryLevel()) .. "
                  "type(OSNative.isNetworkOpen()) .. type(OSNative.getNetworkType())"),
              "stringnumberbooleanstring");
}

}  // namespace
}  // namespace stage2d
