// Work other threads hand to the main thread: it waits for the scheduler's
// tick while the queue is open and is dropped once it is closed, also while
// the scheduler it was open on comes and goes under posting threads.
#include "app/services/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/base/Scheduler.h"

namespace stage2d {
namespace {

// Counts how many posted works are gone (run and destroyed, or dropped).
struct Token {
    explicit Token(std::atomic<int>& gone) : gone(gone) {}
    ~Token() { gone.fetch_add(1); }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    std::atomic<int>& gone;
};

TEST(MainThreadQueue, WorkFromAnotherThreadRunsAtTheNextTickOnTheMainThread) {
    Scheduler* scheduler = new Scheduler();
    setMainThreadQueueScheduler(scheduler);
    std::vector<std::thread::id> ranOn;
    bool accepted = false;
    std::thread([&] { accepted = postFromAnyThread([&] { ranOn.push_back(std::this_thread::get_id()); }); }).join();
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(ranOn.empty());
    scheduler->update(1.0f / 60);
    EXPECT_EQ(ranOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    setMainThreadQueueScheduler(nullptr);
    scheduler->release();
}

TEST(MainThreadQueue, AClosedQueueDropsTheWorkWithoutRunningIt) {
    std::atomic<int> gone{0};
    bool ran = false;
    bool accepted = true;
    auto token = std::make_shared<Token>(gone);
    std::thread([&, held = std::move(token)]() mutable {
        accepted = postFromAnyThread([&ran, held] { ran = true; });
        held.reset();
    }).join();
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(ran);
    EXPECT_EQ(gone.load(), 1);
}

// The shell closes the queue before the director's scheduler goes. A post
// that raced the closing (looked, then queued on the released scheduler)
// would write into freed memory, which the sanitizers report.
TEST(MainThreadQueue, PostsRacingTheClosingLandOnALiveSchedulerOrAreDropped) {
    constexpr int kRounds = 300;
    constexpr int kPosters = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::atomic<int> accepted{0};
    std::atomic<int> ran{0};
    std::atomic<int> gone{0};
    std::atomic<int> offMainThread{0};
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int i = 0; i < kPosters; ++i) {
        posters.emplace_back([&] {
            while (!stop.load()) {
                auto token = std::make_shared<Token>(gone);
                posted.fetch_add(1);
                const bool taken = postFromAnyThread([&, token] {
                    ran.fetch_add(1);
                    if (std::this_thread::get_id() != mainThread) offMainThread.fetch_add(1);
                });
                if (taken) accepted.fetch_add(1);
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        Scheduler* scheduler = new Scheduler();
        setMainThreadQueueScheduler(scheduler);
        // Each round waits until a poster got through while it is open.
        const int before = accepted.load();
        while (accepted.load() == before) std::this_thread::yield();
        scheduler->update(1.0f / 60);
        setMainThreadQueueScheduler(nullptr);
        // What was queued after the tick goes with the scheduler, unrun.
        scheduler->release();
    }
    stop.store(true);
    for (std::thread& poster : posters) poster.join();

    EXPECT_GE(accepted.load(), kRounds);
    EXPECT_LE(ran.load(), accepted.load());
    EXPECT_EQ(offMainThread.load(), 0);
    EXPECT_EQ(gone.load(), posted.load());
    // Closed now: nothing is taken.
    EXPECT_FALSE(postFromAnyThread([] {}));
}

}  // namespace
}  // namespace stage2d
