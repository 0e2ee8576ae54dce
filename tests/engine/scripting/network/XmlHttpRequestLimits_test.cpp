// The request object's limits, in the test's own process so it can set the
// response cap.

#include "ScriptRequestFixture.h"

#include <map>
#include <string>

#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/network/LuaMinXmlHttpRequest.h"

namespace stage2d::test {
namespace {

class XmlHttpRequestLimitsTest : public ScriptRequestTest {
protected:
    void SetUp() override {
        ScriptRequestTest::SetUp();
        root.write("small.bin", std::string(512, 's'));
        root.write("big.bin", std::string(4096, 'b'));
    }

    void TearDown() override {
        LuaMinXmlHttpRequest::setMaxResponseSize(LuaMinXmlHttpRequest::kDefaultMaxResponseSize);
        ScriptRequestTest::TearDown();
    }

    // Runs `code`, then ticks until every request completed.
    void runAndWait(const std::string& code) {
        ASSERT_EQ(run(code), "");
        EXPECT_TRUE(tickUntilAnswered());
    }

    // The texts the script stored in the global table "results".
    std::map<std::string, std::string> results() {
        std::map<std::string, std::string> out;
        lua_getglobal(L, "results"); /* results */
        if (lua_istable(L, -1)) {
            lua_pushnil(L);                /* results k */
            while (lua_next(L, -2) != 0) { /* results k v */
                out[lua_tostring(L, -2)] = lua_tostring(L, -1);
                lua_pop(L, 1); /* results k */
            }
        }
        lua_settop(L, 0);
        return out;
    }

    // What every exchange of the scripts below reports.
    static constexpr const char* kExchange = R"(
        results = {}
        function exchange(name, path, timeout)
          local xhr = cc.XMLHttpRequest:new()
          xhr:open("GET", base .. path)
          if timeout then xhr.timeout = timeout end
          xhr:registerScriptHandler(function()
            results[name] = string.format("%d %d %d", xhr.readyState, xhr.status, #xhr.responseText)
          end)
          xhr:send()
        end
    )";
};

TEST_F(XmlHttpRequestLimitsTest, ResponsesBeyondTheCapFailWhetherOrNotTheirSizeIsAnnounced) {
    LuaMinXmlHttpRequest::setMaxResponseSize(1024);
    runAndWait(std::string(kExchange) + R"(
        exchange("within", "/files/small.bin")
        exchange("announced", "/files/big.bin")
        exchange("unannounced", "/nolength/big.bin")
    )");
    const std::map<std::string, std::string> expected = {
        {"within", "4 200 512"},
        // Failed like a lost connection: opened, status 0, no body kept.
        {"announced", "1 0 0"},
        {"unannounced", "1 0 0"},
    };
    EXPECT_EQ(results(), expected);
}

TEST_F(XmlHttpRequestLimitsTest, AnExchangeThatOutlastsItsTimeoutFails) {
    // Without the timeout the slow answer would come after the test's deadline.
    runAndWait(std::string(kExchange) + R"(
        exchange("late", "/slow?ms=30000&id=late", 200)
        exchange("in time", "/slow?ms=10&id=fast", 10000)
        exchange("no limit", "/slow?ms=10&id=none", 0)
    )");
    const std::map<std::string, std::string> expected = {
        {"late", "1 0 0"},
        {"in time", "4 200 9"},
        {"no limit", "4 200 9"},
    };
    EXPECT_EQ(results(), expected);
}

TEST_F(XmlHttpRequestLimitsTest, TheHandlerLivesInTheRegistryAndGoesWithItsObject) {
    runAndWait(std::string(kExchange) + R"(
        keep = cc.XMLHttpRequest:new()
        keep:registerScriptHandler(function() end)
        dropped = cc.XMLHttpRequest:new()
        dropped:registerScriptHandler(function() end)
        dropped:registerScriptHandler(nil)
        exchange("replaced", "/files/small.bin")
    )");
    lua_getglobal(L, "keep");
    auto* kept = static_cast<LuaMinXmlHttpRequest*>(*static_cast<void**>(lua_touserdata(L, -1)));
    lua_getglobal(L, "dropped");
    auto* dropped = static_cast<LuaMinXmlHttpRequest*>(*static_cast<void**>(lua_touserdata(L, -1)));
    lua_settop(L, 0);
    const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(
        kept, ScriptHandlerMgr::HandlerType::XMLHTTPREQUEST_READY_STATE_CHANGE);
    EXPECT_NE(handler, 0);
    EXPECT_EQ(kept->getScriptHandler(), handler);
    EXPECT_EQ(dropped->getScriptHandler(), 0);
    EXPECT_EQ(results()["replaced"], "4 200 512");

    // Collecting the proxy releases the object, and the object its handler.
    ASSERT_EQ(luaL_dostring(L, "keep = nil collectgarbage() collectgarbage()"), LUA_OK);
    EXPECT_FALSE(engine->getLuaStack()->pushFunctionByHandler(handler));
    lua_settop(L, 0);
}

}  // namespace
}  // namespace stage2d::test
