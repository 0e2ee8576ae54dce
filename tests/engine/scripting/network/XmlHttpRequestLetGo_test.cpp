// A request the script let go of goes, however its handler refers to it, once
// no exchange of it runs; while one runs it stays, and its handler is called.

#include "ScriptRequestFixture.h"

namespace stage2d::test {
namespace {

class XmlHttpRequestLetGo : public ScriptRequestTest {
protected:
    void SetUp() override {
        ScriptRequestTest::SetUp();
        root.write("a.txt", "first");
    }
};

TEST_F(XmlHttpRequestLetGo, ARequestWhoseHandlerRefersToItGoesOnceNoExchangeRuns) {
    // Each case makes `x`, a request whose handler notes the body it reads
    // through `x` in answers[name], and lets go of it; `seen` holds the proxy
    // weakly.
    const struct {
        const char* name;
        const char* script;
        const char* answers;  // what the handlers noted
    } cases[] = {
        {"never sent", "x:registerScriptHandler(function() note(x.responseText) end)", ""},
        {"let go once answered",
         "x:registerScriptHandler(function() note(x.responseText) end) x:send() "
         "keptUntilAnswered = x",
         "first"},
        {"let go while sent", "x:registerScriptHandler(function() note(x.responseText) end) x:send()", "first"},
        {"handler replaced while sent",
         "x:registerScriptHandler(function() note('old') end) x:send() "
         "x:registerScriptHandler(function() note('new ' .. x.responseText) end)",
         "new first"},
    };
    ASSERT_EQ(run("answers, seen = {}, setmetatable({}, {__mode = 'v'})"), "");
    for (const auto& c : cases) {
        ASSERT_EQ(run(std::string("local name = '") + c.name +
                      "' answers[name] = '' local function note(text) answers[name] = answers[name] .. text end "
                      "local x = cc.XMLHttpRequest:new() seen[name] = x x:open('GET', base .. '/files/a.txt') " +
                      c.script),
                  "")
            << c.name;
    }
    // The collector runs while the exchanges run.
    ASSERT_EQ(run("collectgarbage() collectgarbage()"), "");
    ASSERT_TRUE(tickUntilAnswered());
    ASSERT_EQ(run("keptUntilAnswered = nil collectgarbage() collectgarbage()"), "");
    for (const auto& c : cases) {
        EXPECT_EQ(
            run(std::string("local name = '") + c.name +
                "' assert(seen[name] == nil, 'kept') assert(answers[name] == '" + c.answers + "', answers[name])"),
            "")
            << c.name;
    }
}

}  // namespace
}  // namespace stage2d::test
