// Transfers still running when the game ends: the director is purged (its
// scheduler freed) while the server holds its answers; then the answers go
// out and the workers hand their results on. They must not reach the freed
// scheduler (under the sanitizer build that is a report), none may run, and
// the references they carry come back to this thread.
#include "NetworkTestSupport.h"
#include "core/base/EngineThreadQueue.h"
#include "foundation/base/AutoreleasePool.h"
#include "network/Downloader.h"
#include "network/HttpClient.h"
#include "scene/director/Director.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace stage2d::network {
namespace {

using test::LoopbackServer;
using test::ScratchFolder;

class EndOfGameTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
    void TearDown() override {
        if (Director::hasInstance()) endGame();
        discardClosedEngineThreadWork();
    }

    // As endToLua does: the purge runs at the start of the next pass.
    static void endGame() {
        Director* director = Director::getInstance();
        director->end();
        director->mainLoop();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Waits until the workers have handed on `count` results since the end
    // (kept by the closed queue, destroyed here); the deadline only ends a
    // failing test.
    size_t discardUntil(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (_discarded < count && std::chrono::steady_clock::now() < deadline) {
            _discarded += discardClosedEngineThreadWork();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return _discarded;
    }

    ScratchFolder folder;
    LoopbackServer server{folder.makeFolder("served")};
    size_t _discarded = 0;
};

// The callback is let go with the dropped delivery: what it holds (a script
// request holds itself through it for its exchange) was kept for ever, and a
// script runner waiting for its requests waited for ever.
TEST_F(EndOfGameTest, AnHttpResponseThatComesAfterTheEndIsNeverDelivered) {
    bool delivered = false;
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(server.url("/gate?id=http").c_str());
    request->setResponseCallback([&delivered, held](HttpClient*, HttpResponse*) { delivered = true; });
    held.reset();
    HttpClient::getInstance()->sendImmediate(request);
    EXPECT_GT(request->getReferenceCount(), 1u);

    endGame();
    ASSERT_FALSE(Director::hasInstance());
    EXPECT_EQ(test::fetchNow(server, "/open?id=http"), "opened http");
    EXPECT_EQ(discardUntil(1), 1u);
    EXPECT_FALSE(delivered);
    // The client's references (and the response's) went with the dropped
    // delivery, on this thread, and so did the callback.
    EXPECT_EQ(request->getReferenceCount(), 1u);
    EXPECT_TRUE(watch.expired());
    request->release();
}

TEST_F(EndOfGameTest, ADownloadThatEndsAfterTheEndReportsNothing) {
    int reports = 0;
    auto downloader = std::make_unique<Downloader>();
    downloader->onDataTaskSuccess = [&](const DownloadTask&, std::vector<unsigned char>&) { ++reports; };
    downloader->onTaskError = [&](const DownloadTask&, int, int, const std::string&) { ++reports; };
    downloader->onTaskProgress = [&](const DownloadTask&, int64_t, int64_t, int64_t) { ++reports; };
    downloader->createDownloadDataTask(server.url("/gate?id=download"), "update");

    endGame();
    ASSERT_FALSE(Director::hasInstance());
    EXPECT_EQ(test::fetchNow(server, "/open?id=download"), "opened download");
    EXPECT_GE(discardUntil(1), 1u);
    downloader.reset();
    discardClosedEngineThreadWork();
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace stage2d::network
