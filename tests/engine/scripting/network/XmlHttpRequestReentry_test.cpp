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
        {"aborted then opened",
         "local x = request('aborted', '/slow?ms=200&id=a') x:send() x:abort() "
         "x:open('GET', base .. '/files/b.txt')",
         ""},
        {"opened while under way",
         "local x = request('reopened', '/files/a.txt') x:send() "
         "x:open('GET', base .. '/files/b.txt')",
         ""},
        // The gate holds its answer for a minute: only a stopped transfer
        // ends before the test's deadline.
        {"opened and sent while under way",
         "local x = request('resent', '/gate?id=resent') x:send() "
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

// What a handler may do to its own request while the client still holds the
// answer it delivers: start the next exchange, abort, change its handler,
// change how the answer reads, or let the collector take the request.
TEST_F(XmlHttpRequestReentry, AHandlerMayDoAnythingToItsOwnRequest) {
    const struct {
        const char* name;
        const char* step;  // after[name], run in the handler's first call
        const char* calls;
        const char* afterwards;  // a check run once every exchange ended
    } cases[] = {
        {"send again", "function(x) x:send() end", "[4 200 first][4 200 first]", nullptr},
        {"open and send", "function(x) x:open('GET', base .. '/files/b.txt') x:send() end",
         "[4 200 first][4 200 second!]", nullptr},
        {"abort", "function(x) x:abort() x:send() end", "[4 200 first]",
         "local x = requests['abort'] assert(x.readyState == 0 and x.responseText == 'first')"},
        {"swap the handler and send",
         "function(x) x:unregisterScriptHandler() "
         "x:registerScriptHandler(function() calls['swap the handler and send'] = calls['swap the handler and send'] "
         ".. '[swapped]' x:unregisterScriptHandler() end) x:send() end",
         "[4 200 first][swapped]", nullptr},
        {"read every response type",
         "function(x) local seen = {} for _, t in ipairs({0, 1, 2, 3, 4, 99, -1}) do x.responseType = t "
         "seen[#seen + 1] = type(x.response) end typesSeen = table.concat(seen, ' ') end",
         "[4 200 first]", "assert(typesSeen == 'string table string string string string string', typesSeen)"},
        {"header after sending",
         "function(x) x:open('GET', base .. '/echo') x:send() x:setRequestHeader('Late', '1') end", nullptr,
         "assert(not calls['header after sending']:find('Late', 1, true))"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(std::string("local x = request('") + c.name + "', '/files/a.txt') after['" + c.name +
                      "'] = " + c.step + " x:send()"),
                  "")
            << c.name;
    }
    // A handler that does not hold its request: the collector takes the
    // proxy while the handler runs, and the request goes once it returned.
    ASSERT_EQ(run("local x = cc.XMLHttpRequest:new() x:open('GET', base .. '/files/a.txt') "
                  "unheld = setmetatable({x}, {__mode = 'v'}) unheldCalls = 0 "
                  "x:registerScriptHandler(function() unheldCalls = unheldCalls + 1 collectgarbage() "
                  "collectgarbage() end) x:send()"),
              "");
    ASSERT_TRUE(tickUntilAnswered());
    EXPECT_EQ(run("collectgarbage() assert(unheldCalls == 1 and unheld[1] == nil)"), "");
    for (const auto& c : cases) {
        if (c.calls != nullptr) {
            EXPECT_EQ(callsOf(c.name), c.calls) << c.name;
        }
        if (c.afterwards != nullptr) {
            EXPECT_EQ(run(c.afterwards), "") << c.name;
        }
    }
}

// Sixty answers handed over in one tick, each handler aborting the requests of
// its own residue class: the first of each class is reported, the rest never
// are, and every exchange lets go of its request, also those whose handlers
// let go of themselves, or start and abort a new exchange.
TEST_F(XmlHttpRequestReentry, AnswersOfOneTickWhoseHandlersAbortEachOther) {
    ASSERT_EQ(run(R"(
        reported = {}
        local all = {}
        for i = 1, 60 do
          local x = cc.XMLHttpRequest:new()
          all[i] = x
          x:open("GET", base .. "/files/a.txt")
          x:registerScriptHandler(function()
            reported[#reported + 1] = i
            for j = 1, 60 do
              if j ~= i and j % 3 == i % 3 then all[j]:abort() end
            end
            if i % 2 == 0 then x:open("GET", base .. "/files/b.txt") x:send() x:abort() end
            all[i] = nil
            collectgarbage()
          end)
          x:send()
        end
    )"),
              "");
    ASSERT_TRUE(answerInOneTick(60));
    ASSERT_TRUE(tickUntilAnswered());
    // Which three come first depends on the order the answers arrived in.
    EXPECT_EQ(run("assert(#reported == 3, #reported) local classes = {} "
                  "for _, i in ipairs(reported) do classes[i % 3] = true end "
                  "assert(classes[0] and classes[1] and classes[2])"),
              "");
}

}  // namespace
}  // namespace stage2d::test
