// Hot-update reports reaching scripts in the test's own process: the script
// engine's stack with the whole script interface, the real director (its
// scheduler and event dispatcher, connected to the network library by the
// program's hooks), the task pool and the loopback server.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "NetworkTestSupport.h"
#include "ZipWriter.h"
#include "core/base/AsyncTaskPool.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "network/DirectorConnection.h"
#include "network/HttpClient.h"
#include "scene/director/Director.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "support/ProgramHooks.h"
#include "support/ScriptHarness.h"

namespace stage2d::test {
namespace {

// The whole script interface, as the player's stack has it.
void withOptionalModules(lua_State* L) {
    registerScriptInterface(L);
    register_optional_modules(L);
}

// Runs each test's Lua code on the installed engine's own state and lets the director's scheduler
// carry network answers to it. Scripts find the server's address in the global `base` and a
// scratch directory for downloads in `folder`. A test starts work with run(), then calls
// tickUntil(), because nothing in the fixture ticks the scheduler by itself.
class HotUpdateScriptsTest : public testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        hooks.directorMade();
        // The registrations are set before the engine is obtained, so the stack it makes already
        // has the cc classes the tests use. TearDown sets them back to null, so that they don't
        // reach a later test.
        setScriptRegistrations(withOptionalModules);
        engine = LuaEngine::getInstance();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        PoolManager::getInstance()->getCurrentPool()->clear();
        L = engine->getLuaStack()->getState();
        // The address carries no trailing slash, as the scripts append paths such as
        // "/files/package.zip" to it.
        lua_pushstring(L, server.url("").c_str());
        lua_setglobal(L, "base");
        lua_pushstring(L, folder.path().c_str());
        lua_setglobal(L, "folder");
    }

    // The HTTP client goes first, while the script engine still exists. The director's reference
    // is given up last, after the pool has released what the test left in it.
    void TearDown() override {
        network::HttpClient::destroyInstance();
        ScriptEngineManager::destroyInstance();
        ScriptHandlerMgr::destroyInstance();
        setScriptRegistrations(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
        director->release();
    }

    // "" or the error without its position.
    std::string run(const std::string& code) {
        std::string error;
        // The message is copied into `error` before the stack is cleared, since Lua keeps the
        // string alive only while something refers to it.
        if (luaL_dostring(L, code.c_str()) != LUA_OK) error = ScriptHarness::withoutPosition(lua_tostring(L, -1));
        lua_settop(L, 0);
        return error;
    }

    // Ticks the director's own scheduler, as its frame loop does.
    bool tickUntil(const char* condition) {
        // The condition has to be a Lua expression, because it is compiled behind "return". It
        // runs again on each poll, so one with side effects, such as a method call, repeats them
        // until it yields true.
        const std::string code = std::string("return ") + condition;
        return pumpUntil(*director->getScheduler(), [&] {
            luaL_dostring(L, code.c_str());
            const bool holds = lua_toboolean(L, -1);
            // Clearing the stack after each poll keeps it from growing by one result per tick.
            lua_settop(L, 0);
            return holds;
        });
    }

    // Members are built in this order: `root` must come before `server`, whose initializer reads
    // its path, and it outlives the server on destruction. What the server hands out is written to
    // `root`, while updates are stored under `folder`.
    ScratchFolder root;
    ScratchFolder folder;
    LoopbackServer server{root.path().string()};
    // Made with the fixture, before the director.
    ProgramHooks hooks;
    Director* director = nullptr;
    LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

// Follows one event from the manager to a script: a manifest with a newer version is fetched, and
// the listener notes each event code. It then cuts the connection and expects a second manager to
// stay unheard.
TEST_F(HotUpdateScriptsTest, ManagerEventsReachAScriptListenerThroughTheDirectorsDispatcher) {
    // Version 2.0 here against 1.0 in the local manifest is what makes the check find news. The
    // test only checks and never starts the update, so the package address need not answer.
    root.write("remote.manifest", R"({"version": "2.0", "packageUrl": "http://127.0.0.1:1/pkg"})");
    std::string manifest = R"({"version": "1.0", "packageUrl": "http://127.0.0.1:1/pkg",
                               "remoteManifestUrl": "REMOTE"})";
    // The server's address is known only at run time, so the six characters of REMOTE are replaced
    // by it after the literal is made.
    manifest.replace(manifest.find("REMOTE"), 6, server.url("/files/remote.manifest"));
    folder.write("app/project.manifest", manifest);

    EXPECT_EQ(run(R"(
        -- The dispatcher delivers once the director has a view; there is none here.
        cc.Director:getInstance():getEventDispatcher():setEnabled(true)
        codes = {}
        manager = cc.AssetsManagerEx:create(folder .. "/app/project.manifest", folder .. "/storage")
        local listener = cc.EventListenerAssetsManagerEx:create(manager, function(event)
          assert(tolua.type(event) == "cc.EventAssetsManagerEx")
          assert(rawequal(event:getAssetsManagerEx(), manager))
          codes[#codes + 1] = math.tointeger(event:getEventCode())
        end)
        cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
        manager:checkUpdate()
    )"),
              "");
    // The remote manifest arrives on the director's scheduler.
    ASSERT_TRUE(tickUntil("codes[#codes] == 3"));
    // Progress of the manifest's download, then the news.
    EXPECT_EQ(run("assert(table.concat(codes, ' ') == '5 3', table.concat(codes, ' '))"), "");

    // Without the connection the manager's events go nowhere.
    network::disconnectFromDirector();
    // The last two asserts cover the listener's manager argument: nil, or an object of another
    // class such as a node, yields nil instead of a listener or an error.
    EXPECT_EQ(run(R"(
        silent = {}
        local other = cc.AssetsManagerEx:create(folder .. "/missing.manifest", folder .. "/other")
        local listener = cc.EventListenerAssetsManagerEx:create(other, function() silent[#silent + 1] = 1 end)
        cc.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
        other:checkUpdate()
        assert(#silent == 0)
        assert(cc.EventListenerAssetsManagerEx:create(nil, print) == nil)
        assert(cc.EventListenerAssetsManagerEx:create(cc.Node:create(), print) == nil)
    )"),
              "");
}

// Takes two updaters through a whole update, one without a delegate and one with handlers, then
// checks again to see the error report.
TEST_F(HotUpdateScriptsTest, TheUpdaterIsANodeAndReportsOnlyThroughItsScriptDelegate) {
    // Both updaters read this one version file; they differ only in their package and storage
    // folder.
    root.write("version.txt", "7");
    // Versions are kept per package, so each updater has its own.
    ASSERT_TRUE(writeZip(root.file("package.zip"), {{"res/new.txt", "fresh"}}));
    ASSERT_TRUE(writeZip(root.file("own.zip"), {{"res/new.txt", "fresh"}}));
    // The callbacks given to create are not read: a whole update reports nothing.
    EXPECT_EQ(run(R"(
        reports = {}
        silent = cc.AssetsManager:create(base .. "/files/package.zip", base .. "/files/version.txt",
                                         folder .. "/silent/", 1, 2, 3)
        assert(tolua.type(silent) == "cc.AssetsManager")
        silent:setName("updater")
        assert(silent:getName() == "updater")
        assert(silent:checkUpdate())
    )"),
              "");
    // This updater reports nothing, so the unpacked file is the only sign that it has finished.
    ASSERT_TRUE(tickUntil("io.open(folder .. '/silent/res/new.txt') ~= nil"));

    // The second argument of setDelegate picks the report: 0 for progress, 1 for success, 2 for
    // errors. Offset 3 lies outside that range, so its handler must never add "ignored".
    EXPECT_EQ(run(R"(
        updater = cc.AssetsManager:new(base .. "/files/own.zip", base .. "/files/version.txt", folder .. "/own/")
        updater:setDelegate(function(percent) reports[#reports + 1] = "progress" end, 0)
        updater:setDelegate(function() reports[#reports + 1] = "success" end, 1)
        updater:setDelegate(function(code) reports[#reports + 1] = "error " .. math.tointeger(code) end, 2)
        updater:setDelegate(function() reports[#reports + 1] = "ignored" end, 3)
        assert(updater:checkUpdate())
    )"),
              "");
    ASSERT_TRUE(tickUntil("reports[#reports] == 'success'"));
    // Every report before the final "success" has to be "progress", so an "ignored" entry from
    // offset 3 would fail the loop and be named in the message.
    EXPECT_EQ(run(R"(
        local file = assert(io.open(folder .. "/own/res/new.txt"))
        assert(file:read("a") == "fresh") file:close()
        assert(updater:getVersion() == "7", updater:getVersion())
        for i = 1, #reports - 1 do assert(reports[i] == "progress", reports[i]) end
    )"),
              "");
    // The same version again is no news.
    ASSERT_TRUE(tickUntil("updater:checkUpdate()"));
    // The package and version are unchanged since the success above, so the check ends in the
    // error handler with code 2, which becomes the last report.
    ASSERT_TRUE(tickUntil("reports[#reports] == 'error 2'"));
    // The count leaves out the object itself: only `print` was passed, hence 1 where handler and
    // offset make 2. The text is compared whole, including its closing line feed.
    EXPECT_EQ(run("updater:setDelegate(print)"),
              "cc.AssetsManager:setDelegate has wrong number of arguments: 1, was expecting 2\n");
}

// Offsets no integer can hold (huge, NaN) are refused like any other offset
// outside 0..2: the update runs and no handler hears of it.
TEST_F(HotUpdateScriptsTest, DelegateOffsetsOutsideTheIntegersKeepNothing) {
    // The version and package are valid, so the update itself succeeds and silence can only come
    // from the refused offsets.
    root.write("version.txt", "3");
    ASSERT_TRUE(writeZip(root.file("odd.zip"), {{"res/odd.txt", "odd"}}));
    // 2^31 is 2147483648, one above the largest 32-bit integer, and -2^31 - 1 is one below the
    // smallest. The others are far outside, infinite or not a number. Each handler would note its
    // own offset, so a failure shows which one was kept.
    EXPECT_EQ(run(R"(
        heard = {}
        odd = cc.AssetsManager:new(base .. "/files/odd.zip", base .. "/files/version.txt", folder .. "/odd/")
        for _, offset in ipairs({1e20, -1e20, 0/0, 2^31, -2^31 - 1, math.huge, -math.huge}) do
            odd:setDelegate(function() heard[#heard + 1] = tostring(offset) end, offset)
        end
        assert(odd:checkUpdate())
    )"),
              "");
    // With no handler expected to run, the unpacked file again marks the end of the update.
    ASSERT_TRUE(tickUntil("io.open(folder .. '/odd/res/odd.txt') ~= nil"));
    EXPECT_EQ(run("assert(#heard == 0, table.concat(heard, ' '))"), "");
}

// Builds events directly from a script: with only the three required arguments the rest read as
// zero or empty, and with all nine the values checked come back as given, the negative CURLE code
// included.
TEST_F(HotUpdateScriptsTest, UpdateEventsMadeByScriptsKeepTheirDefaults) {
    EXPECT_EQ(run(R"(
        local manager = cc.AssetsManagerEx:create(folder .. "/missing.manifest", folder .. "/s")
        local e = cc.EventAssetsManagerEx:new("name", manager, 0)
        assert(e:getEventCode() == 0 and e:getPercent() == 0 and e:getPercentByFile() == 0)
        assert(e:getAssetId() == "" and e:getMessage() == "" and e:getCURLECode() == 0 and e:getCURLMCode() == 0)
        assert(rawequal(e:getAssetsManagerEx(), manager))
        local full = cc.EventAssetsManagerEx:new("name", manager, 7, 50, 25, "a", "m", -3, 9)
        assert(full:getEventCode() == 7 and full:getPercent() == 50 and full:getAssetId() == "a")
        assert(full:getMessage() == "m" and full:getCURLECode() == -3 and full:getCURLMCode() == 9)
        -- A listener prepared by init has no callback: the dispatcher refuses it.
        local idle = cc.EventListenerAssetsManagerEx:new()
        assert(idle:init(manager, function() end) == true)
    )"),
              "");
    // Name and manager alone are one argument short, as the event code has no default. The
    // expected text has a space before its line feed, unlike the setDelegate message.
    EXPECT_EQ(run("cc.EventAssetsManagerEx:new('name', nil)"),
              "cc.EventAssetsManagerEx:EventAssetsManagerEx has wrong number of arguments: 2, was expecting 3 \n");
}

}  // namespace
}  // namespace stage2d::test
