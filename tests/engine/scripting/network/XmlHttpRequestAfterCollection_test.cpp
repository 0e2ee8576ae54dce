// A request's proxy that a finalizer hands back after the collector took its
// object refers to nothing: every use raises the "no longer exists" error.

#include "ScriptRequestFixture.h"

#include <vector>

namespace stage2d::test {
namespace {

using XmlHttpRequestAfterCollection = ScriptRequestTest;

TEST_F(XmlHttpRequestAfterCollection, EveryUseOfTheProxyRaisesTheObjectIsGone) {
    // The holder is finalized after the request (finalizers run in the
    // reverse order of their marking) and keeps the request's proxy.
    ASSERT_EQ(run(R"(
        local holder = setmetatable({}, {__gc = function(t) revived = t.request end})
        holder.request = cc.XMLHttpRequest:new()
        holder = nil
        collectgarbage() collectgarbage()
    )"),
              "");
    ASSERT_EQ(run("assert(tolua.isnull(revived))"), "");
    const struct {
        const char* use;
        const char* function;
    } cases[] = {
        {"revived:open('GET', base)", "open"},
        {"revived:send()", "send"},
        {"revived:abort()", "abort"},
        {"revived:setRequestHeader('A', 'b')", "setRequestHeader"},
        {"revived:getAllResponseHeaders()", "getAllResponseHeaders"},
        {"revived:getResponseHeader('A')", "getResponseHeader"},
        {"revived:registerScriptHandler(print)", "registerScriptHandler"},
        {"revived:unregisterScriptHandler()", "unregisterScriptHandler"},
        {"local v = revived.status", "getStatus"},
        {"local v = revived.readyState", "getReadyState"},
        {"local v = revived.statusText", "getStatusText"},
        {"local v = revived.responseText", "getResponseText"},
        {"local v = revived.response", "getResponse"},
        {"local v = revived.responseType", "getResponseType"},
        {"revived.responseType = 1", "setResponseType"},
        {"revived.timeout = 5", "setTimeout"},
        {"revived.withCredentials = false", "setWithCredentials"},
    };
    for (const auto& c : cases) {
        const std::string error = run(c.use);
        EXPECT_NE(
            error.find(std::string("invalid 'self' in function '") + c.function + "': the object no longer exists"),
            std::string::npos)
            << c.use << ": " << error;
    }
}

}  // namespace
}  // namespace stage2d::test
