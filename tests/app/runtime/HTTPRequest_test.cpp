// The HTTP request against the loopback server: the POST body it builds, a
// body that arrives in chunks, failures and cancellation, all reported
// through the per-frame check of a scheduler the test ticks.

#include "app/runtime/HTTPRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"

namespace stage2d::runtime {
namespace {

struct CountingListener : HTTPRequestListener {
    void onRequestFinished(HTTPRequest*) override { ++finished; }
    void onRequestFailed(HTTPRequest*) override { ++failed; }
    int finished = 0;
    int failed = 0;
};

class HTTPRequestTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler = new Scheduler(); }
    void TearDown() override {
        // Draining the pool first lets autoreleased objects go while the scheduler they may use is
        // still alive.
        PoolManager::getInstance()->getCurrentPool()->clear();
        scheduler->release();
    }
    // Ticks the scheduler until the transfer thread has ended and the request
    // let go of itself (it then holds only the reference the test took).
    void runToEnd(HTTPRequest* request) {
        // 6000 rounds of 5 ms bound the wait at 30 s of sleeping or slightly more, so a transfer
        // that hangs ends in the assertion below.
        for (int tick = 0; tick < 6000 && request->getReferenceCount() > 1; ++tick) {
            scheduler->update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A fatal assertion leaves only this helper: the calling test still runs its own checks
        // afterwards.
        ASSERT_EQ(request->getReferenceCount(), 1u);
    }
    // Hands the caller one reference, which each test gives back with its closing release. A count
    // above 1 later on therefore means the running transfer still holds the request.
    HTTPRequest* make(const std::string& url, int method = 0) {
        HTTPRequest* request = HTTPRequest::createWithUrl(&listener, url, method);
        // Must come before the pool is cleared, since that gives up the pool's reference and would
        // otherwise destroy the request.
        request->retain();
        PoolManager::getInstance()->getCurrentPool()->clear();  // the test's reference is the only one
        request->setScheduler(scheduler);
        return request;
    }

    test::ScratchFolder scratch;
    Scheduler* scheduler = nullptr;
    CountingListener listener;
};

TEST(HTTPRequestBody, PostValuesAreEscapedInKeyOrderEachFollowedByAmpersand) {
    EXPECT_EQ(HTTPRequest::encodePostFields({{"b", "2"}, {"a", "1"}}), "a=1&b=2&");
    // Inside keys and values the space, & and = are escaped to %20, %26 and %3D, so a bare & or =
    // is a separator. An empty value keeps its "=".
    EXPECT_EQ(HTTPRequest::encodePostFields({{"k y", "x y&z=1"}, {"e", ""}}), "e=&k%20y=x%20y%26z%3D1&");
    EXPECT_EQ(HTTPRequest::encodePostFields({}), "");
}

TEST_F(HTTPRequestTest, PostValuesGoOutAsTheBody) {
    test::LoopbackServer server(scratch.path().string());
    HTTPRequest* request = make(server.url("/echo"), HTTPRequest::kMethodPost);
    request->addPostValue("b", "2");
    request->addPostValue("a", "1");
    // A null value is sent like an empty one: it comes out as "none=&", behind a and b in key
    // order.
    request->addPostValue("none", nullptr);
    request->addRequestHeader("X-Runtime: yes");
    ASSERT_TRUE(request->start());
    runToEnd(request);
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(request->getState(), HTTPRequest::kCompleted);
    EXPECT_EQ(request->getResponseStatusCode(), 200);
    const std::string echo = request->getResponseString();
    // The echo is searched as plain text, so these fragments depend on the exact spacing of the
    // server's JSON.
    EXPECT_NE(echo.find(R"("method": "POST")"), std::string::npos) << echo;
    EXPECT_NE(echo.find(R"("body": "a=1&b=2&none=&")"), std::string::npos) << echo;
    EXPECT_NE(echo.find(R"(["X-Runtime", "yes"])"), std::string::npos) << echo;
    // The test sets no user agent, so this value is the request's own default.
    EXPECT_NE(echo.find(R"(["User-Agent", "libcurl"])"), std::string::npos) << echo;
    EXPECT_NE(request->getResponseHeadersString().find("HTTP/1."), std::string::npos);
    request->release();
}

TEST_F(HTTPRequestTest, ALargeBodyArrivesWholeAndSavesWhereAFileCanBeWritten) {
    std::string text(100000, 'r');
    // A different last byte makes the comparison notice chunks joined in the wrong order, which
    // the length alone would not show.
    text[99999] = 'Z';
    scratch.write("root/big.txt", text);
    test::LoopbackServer server(scratch.file("root"));
    HTTPRequest* request = make(server.url("/files/big.txt"));
    ASSERT_TRUE(request->start());
    runToEnd(request);
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(request->getResponseDataLength(), 100000u);
    EXPECT_EQ(request->getResponseString(), text);
    // The data comes as a separate copy that the caller must free; the request keeps its own,
    // which the saves below still write in full.
    void* copy = request->getResponseData();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(copy), 100000), text);
    std::free(copy);

    EXPECT_EQ(request->saveResponseData(scratch.file("saved.txt")), 100000u);
    EXPECT_EQ(test::readFile(scratch.file("saved.txt")), text);
    // A missing parent folder is not created: the save fails and reports 0 bytes.
    EXPECT_EQ(request->saveResponseData(scratch.file("no/such/folder/saved.txt")), 0u);
    EXPECT_EQ(request->saveResponseData(scratch.path().string()), 0u);  // a folder
    request->release();
}

TEST_F(HTTPRequestTest, AnUnreachableServerFailsOnceWithLibcurlsCodeAndText) {
    HTTPRequest* request = make("http://127.0.0.1:1/");
    // Starting succeeds even here, because the failed connection is only reported later, through
    // the scheduler.
    ASSERT_TRUE(request->start());
    runToEnd(request);
    // Five further ticks after the end would expose a failure reported a second time.
    for (int tick = 0; tick < 5; ++tick) scheduler->update(0.016f);
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.finished, 0);
    EXPECT_EQ(request->getState(), HTTPRequest::kFailed);
    EXPECT_NE(request->getErrorCode(), 0);
    EXPECT_FALSE(request->getErrorMessage().empty());
    EXPECT_EQ(request->getResponseString(), "");
    // Without a body the copy is null, not an empty buffer, while the string form is just empty.
    EXPECT_EQ(request->getResponseData(), nullptr);
    request->release();
}

TEST_F(HTTPRequestTest, ACancelledTransferTellsNoListenerEndsFailedAndLetsGoOfItself) {
    test::LoopbackServer server(scratch.path().string());
    HTTPRequest* request = make(server.url("/slow?ms=3000"));
    ASSERT_TRUE(request->start());
    // Cancelling drops the listener at once, but the request keeps its extra reference until later
    // ticks see the transfer end; that end then sets the state to failed.
    request->cancel();
    EXPECT_EQ(request->getListener(), nullptr);
    runToEnd(request);
    EXPECT_EQ(request->getState(), HTTPRequest::kFailed);
    EXPECT_EQ(listener.finished + listener.failed, 0);
    request->release();

    HTTPRequest* idle = make(server.url("/echo"));
    // This request was never started, so there is no transfer to wait for and the state becomes
    // cancelled without a tick.
    idle->cancel();
    EXPECT_EQ(idle->getState(), HTTPRequest::kCancelled);
    idle->release();
}

}  // namespace
}  // namespace stage2d::runtime
