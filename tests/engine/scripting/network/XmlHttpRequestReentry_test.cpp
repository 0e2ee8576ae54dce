// Scripts that reach back into a request while its exchange runs or while its
// own ready-state handler runs: each answer is reported once, to the exchange
// it belongs to, and every exchange lets go of its request in the end.

#include "NetworkTestSupport.h"
#include "ScriptRequestFixture.h"

#include <string>

namespace stage2d::test {
namespace {

class XmlHttpRequestReentry : public ScriptRequestTest {
protected:
    void SetUp() override {
        ScriptRequestTest::SetUp();
        root.write("a.txt", "first");
        root.write("b.txt", "second!");
        // `request(name, path)`: an opened request whose handler notes each
        // call in calls[name] as "<readyState> <status> <responseText>" and
        // then runs after[name] once, given the request.
        ASSERT_EQ(run(R"(
            calls, requests, after = {}, {}, {}
            function request(name, path)
              local x = cc.XMLHttpRequest:new()
              requests[name] = x
              calls[name] = ""
              x:open("GET", base .. path)
              x:registerScriptHandler(function()
                calls[name] = calls[name] .. string.format("[%d %d %s]", x.readyState, x.status, x.responseText)
                local step = after[name]
                after[name] = nil
                if step then step(x) end
              end)
              return x
            end
        )"),
                  "");
    }

    std::string callsOf(const std::string& name) {
        lua_getglobal(L, "calls");
        lua_getfield(L, -1, name.c_str());
        std::string text = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, 0);
        return text;
    }
};

// An exchange that a new "open" replaces, whether it was aborted or still
// under way, is stopped and never reported: neither its failure (the
// cancelled transfer) nor its answer, which belongs to the previous URL.
TEST_F(XmlHttpRequestReentry, AnOpenStopsTheExchangeUnderWayAndNeverReportsIt) {
    const struct {
        const char* name;
        const char* script;
        const char* calls;
    } cases[] = {
        {"aborted then opened", "local x = request('aborted', '/slow?ms=200&id=a') x:send() x:abort() "
                                "x:open('GET', base .. '/files/b.txt')",
         ""},
        {"opened while under way", "local x = request('reopened', '/files/a.txt') x:send() "
                                   "x:open('GET', base .. '/files/b.txt')",
         ""},
        // The gate holds its answer for a minute: only a stopped transfer
        // ends before the test's deadline.
        {"opened and sent while under way", "local x = request('resent', '/gate?id=resent') x:send() "
                                            "x:open('GET', base .. '/files/b.txt') x:send()",
         "[4 200 second!]"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.script), "") << c.name;
    }
    EXPECT_TRUE(tickUntilAnswered()) << "a replaced exchange was left running";
    EXPECT_EQ(callsOf("aborted"), cases[0].calls);
    EXPECT_EQ(callsOf("reopened"), cases[1].calls);
    EXPECT_EQ(callsOf("resent"), cases[2].calls);
    EXPECT_EQ(run("local x = requests.reopened assert(x.readyState == 1 and x.status == 0 and x.responseText == '')"),
              "");
}

// A second "send" without an "open" replaces the exchange under way: the
// replaced transfer stops at once instead of holding the request (and
// counting as pending) until its answer comes, which is then ignored.
TEST_F(XmlHttpRequestReentry, ASendStopsTheExchangeItReplaces) {
    ASSERT_EQ(run("local x = request('twice', '/gate?id=twice') x:send() x:send()"), "");
    ASSERT_EQ(pendingScriptHttpRequests(), 2);
    // Both transfers wait at the gate: only the stopped one ends before it opens.
    EXPECT_TRUE(tickUntil([] { return pendingScriptHttpRequests() == 1; })) << "the replaced transfer still runs";
    EXPECT_EQ(fetchNow(server, "/open?id=twice"), "opened twice");
    EXPECT_TRUE(tickUntilAnswered());
    EXPECT_EQ(callsOf("twice"), "[4 200 gate twice]");
}

}  // namespace
}  // namespace stage2d::test
