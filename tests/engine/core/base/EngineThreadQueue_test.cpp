// The engine-thread queue: work posted while it is open runs on that
// scheduler's tick; work posted while it is closed never runs and is
// destroyed on the engine thread, not on the thread that posted it; and a
// scheduler the queue was closed on may go at once, whatever other threads
// are posting.
#include "core/base/EngineThreadQueue.h"

#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

// Records the thread its last copy is destroyed on.
struct DestroyedOn {
    explicit DestroyedOn(std::thread::id* where) : where(where) {}
    ~DestroyedOn() { *where = std::this_thread::get_id(); }
    std::thread::id* where;
};

class EngineThreadQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        setEngineThreadScheduler(nullptr);
        discardClosedEngineThreadWork();
    }
};

TEST_F(EngineThreadQueueTest, WorkRunsOnTheOpenSchedulersTickOnly) {
    Scheduler scheduler;
    Scheduler other;
    setEngineThreadScheduler(&scheduler);
    EXPECT_EQ(getEngineThreadScheduler(), &scheduler);
    int runs = 0;
    std::thread([&] { EXPECT_TRUE(postToEngineThread([&] { ++runs; })); }).join();
    other.update(0.0f);
    EXPECT_EQ(runs, 0);
    scheduler.update(0.0f);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(postToEngineThread(nullptr));
}

TEST_F(EngineThreadQueueTest, WorkPostedWhileClosedNeverRunsAndGoesOnTheEngineThread) {
    Scheduler scheduler;
    int runs = 0;
    std::thread::id destroyedOn;
    std::thread([&] {
        auto held = std::make_shared<DestroyedOn>(&destroyedOn);
        EXPECT_FALSE(postToEngineThread([held, &runs] { ++runs; }));
    }).join();
    EXPECT_EQ(destroyedOn, std::thread::id());  // kept, not destroyed by the poster

    // Opening destroys what was kept, unrun, here.
    setEngineThreadScheduler(&scheduler);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    scheduler.update(0.0f);
    EXPECT_EQ(runs, 0);

    setEngineThreadScheduler(nullptr);
    destroyedOn = std::thread::id();
    std::thread([&] {
        auto held = std::make_shared<DestroyedOn>(&destroyedOn);
        postToEngineThread([held, &runs] { ++runs; });
        postToEngineThread([held, &runs] { ++runs; });
    }).join();
    EXPECT_EQ(discardClosedEngineThreadWork(), 2u);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(discardClosedEngineThreadWork(), 0u);
    EXPECT_EQ(runs, 0);
}

// Work the engine thread hands itself runs after the present frame's work,
// at the open scheduler's tick; with no scheduler to tick, at once.
TEST_F(EngineThreadQueueTest, WorkFromTheEngineThreadWaitsForTheTickOrRunsAtOnceWhenClosed) {
    Scheduler scheduler;
    setEngineThreadScheduler(&scheduler);
    int runs = 0;
    postFromEngineThread([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    scheduler.update(0.0f);
    EXPECT_EQ(runs, 1);

    setEngineThreadScheduler(nullptr);
    postFromEngineThread([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    postFromEngineThread(nullptr);
}

TEST_F(EngineThreadQueueTest, ASchedulerMayGoAsSoonAsTheQueueIsClosedOnIt) {
    // Workers post without pause while the queue is opened on one scheduler
    // after another, each freed right after the queue closes on it: a post
    // landing on a freed scheduler is a report under the sanitizer build.
    std::atomic<bool> stop{false};
    std::atomic<int> landed{0};
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                if (postToEngineThread([&ran] { ++ran; })) ++landed;
            }
        });
    }
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        auto* scheduler = new Scheduler();
        const int before = landed.load();
        setEngineThreadScheduler(scheduler);
        // Some work lands on this one before it ticks; the deadline only
        // ends a failing test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (landed.load() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        scheduler->update(0.0f);
        setEngineThreadScheduler(nullptr);
        scheduler->release();
        discardClosedEngineThreadWork();
    }
    stop = true;
    for (std::thread& worker : workers) worker.join();
    EXPECT_GE(ran.load(), kRounds);
}

// The observer runs after each piece of work the queue brings, ticked or
// taken between two passes, and sees what that piece did (a replay waits
// there for what the piece handed to workers); never when nothing ran.
TEST_F(EngineThreadQueueTest, TheObserverRunsAfterEachPieceOfWork) {
    Scheduler scheduler;
    setEngineThreadScheduler(&scheduler);
    std::vector<std::string> seen;
    std::string last;
    setEngineThreadWorkObserver([&] { seen.push_back(last); });
    for (const char* name : {"a", "b"}) postToEngineThread([&last, name] { last = name; });
    postToEngineThread([&last] { last = "control"; }, EngineThreadWork::Control);
    scheduler.update(0.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "control"}));
    scheduler.update(0.0f);
    EXPECT_EQ(seen.size(), 3u);
    postToEngineThread([&last] { last = "between passes"; }, EngineThreadWork::Control);
    EXPECT_TRUE(runNextEngineThreadControl(&scheduler, false));
    EXPECT_EQ(seen.back(), "between passes");
    setEngineThreadWorkObserver(nullptr);
    postToEngineThread([&last] { last = "unobserved"; });
    scheduler.update(0.0f);
    EXPECT_EQ(last, "unobserved");
    EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace stage2d
