/*
 * Checks a pool that runs tasks on worker threads, in order within a type and in parallel across
 * types, and hands each task's callback to the engine thread at a scheduler tick. The fixture
 * registers its own scheduler as the one that delivers callbacks, so nothing is called back until
 * a test ticks it. Tests enqueue lambdas that write to a shared event log, hold workers at gates
 * to fix the interleaving, then compare the log. The lambdas capture test locals by reference, so
 * a test has to wait for its tasks before it returns.
 */
#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

using TaskType = AsyncTaskPool::TaskType;

// A gate a task waits on, so a test can hold a worker busy.
class Gate {
public:
    // May be called once per gate: a second set_value on the same promise throws.
    void open() { _promise.set_value(); }
    void wait() { _future.wait(); }
    bool waitFor(std::chrono::milliseconds limit) { return _future.wait_for(limit) == std::future_status::ready; }

private:
    std::promise<void> _promise;
    // Shared, so waiting can be repeated, and a wait after open returns at once. The initialiser
    // reads _promise, which therefore has to be declared first.
    std::shared_future<void> _future{_promise.get_future().share()};
};

class AsyncTaskPoolTest : public testing::Test {
protected:
    void SetUp() override { setEngineThreadScheduler(&scheduler); }
    void TearDown() override {
        // Goes first: the mutex and events are declared after the pool and would be destroyed
        // before it, while a running task could still record into them.
        pool.reset();
        setEngineThreadScheduler(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Ticks until `done` holds; the deadline only ends a failing test.
    template <typename Done>
    bool tickUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before the deadline and before any tick, so one that already
        // holds returns true without delivering anything.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scheduler.update(0.0f);
        }
        return true;
    }

    // Called from workers as well as from callbacks on the engine thread, hence the lock;
    // recorded() returns a copy for the same reason.
    void record(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(what);
    }
    std::vector<std::string> recorded() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    Scheduler scheduler;
    std::unique_ptr<AsyncTaskPool> pool = std::make_unique<AsyncTaskPool>();
    std::mutex mutex;
    std::vector<std::string> events;
};

TEST_F(AsyncTaskPoolTest, TasksOfOneTypeRunInOrderAndCallBackOnTheEngineThreadAtATick) {
    const auto engineThread = std::this_thread::get_id();
    std::atomic<int> tasksRun{0};
    std::vector<std::thread::id> callbackThreads;
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::to_string(i);
        ASSERT_TRUE(pool->enqueue(
            TaskType::TASK_IO,
            [&, name](void* param) {
                EXPECT_EQ(param, &scheduler);
                // Needs no lock, as callbacks are expected on the engine thread only, which the
                // loop at the end verifies.
                callbackThreads.push_back(std::this_thread::get_id());
                record("callback " + name);
            },
            &scheduler,
            [&, name] {
                EXPECT_NE(std::this_thread::get_id(), engineThread);
                record("task " + name);
                // Counted after recording, so a count of 3 means that all three entries are in the
                // log.
                ++tasksRun;
            }));
    }
    // No tick yet: every task may have run, but no callback has.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tasksRun < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(tasksRun, 3);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"task 0", "task 1", "task 2"}));

    ASSERT_TRUE(tickUntil([&] { return recorded().size() == 6; }));
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{"task 0", "task 1", "task 2", "callback 0", "callback 1", "callback 2"}));
    for (auto id : callbackThreads) EXPECT_EQ(id, engineThread);
}

TEST_F(AsyncTaskPoolTest, StopTasksDropsTheQueuedButNotTheRunningTask) {
    Gate started, release;
    pool->enqueue(
        TaskType::TASK_OTHER, [&](void*) { record("running called back"); }, nullptr,
        [&] {
            started.open();
            release.wait();
        });
    // The first task must have left the queue before stopTasks, or it would be dropped along with
    // the queued one.
    started.wait();
    pool->enqueue(
        TaskType::TASK_OTHER, [&](void*) { record("queued called back"); }, nullptr, [&] { record("queued ran"); });
    ASSERT_TRUE(pool->stopTasks(TaskType::TASK_OTHER));
    release.open();
    pool->enqueue(
        TaskType::TASK_OTHER, [&](void*) { record("later called back"); }, nullptr, [&] { record("later ran"); });
    // Three entries, because the running task records only its callback while the later one
    // records both its run and its callback. A surviving queued task would run before the later
    // one and so show up here.
    ASSERT_TRUE(tickUntil([&] { return recorded().size() == 3; }));
    // The later task may run before or after the running one's callback is
    // delivered; the queued task never runs either way.
    std::vector<std::string> seen = recorded();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"later called back", "later ran", "running called back"}));
}

TEST_F(AsyncTaskPoolTest, DestroyingWaitsForTheRunningTaskAndDropsTheQueued) {
    Gate started, queuedDropped;
    std::atomic<bool> finished{false};
    pool->enqueue(
        TaskType::TASK_IO, [&](void*) { record("running called back"); }, nullptr,
        [&] {
            started.open();
            // Runs until the destruction has emptied the queue, however slowly it gets
            // there; bounded only so that a queue never emptied fails instead of hanging.
            queuedDropped.waitFor(std::chrono::seconds(20));
            finished = true;
        });
    started.wait();
    // The queued task's last copy goes when the queue is emptied.
    std::shared_ptr<void> opensWhenDropped(nullptr, [&queuedDropped](void*) { queuedDropped.open(); });
    pool->enqueue(
        TaskType::TASK_IO, [&](void*) { record("queued called back"); }, nullptr,
        [&, opensWhenDropped] { record("queued ran"); });
    // Gives up the test's own reference, leaving those held by the queued task. The deleter runs
    // even though the pointer is null, and opens the gate.
    opensWhenDropped.reset();
    // Blocks until the running task returns, which in turn waits for the queue to be emptied, so
    // the pool has to drop queued tasks before it waits for its worker.
    pool.reset();
    EXPECT_TRUE(finished);
    // The finished task's callback was handed over before the pool went, so one tick delivers it
    // without the pool.
    scheduler.update(0.0f);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"running called back"}));
}

TEST_F(AsyncTaskPoolTest, TypesRunInParallel) {
    Gate ioRunning, networkDone, ioDone;
    std::atomic<bool> sawNetwork{false};
    pool->enqueue(TaskType::TASK_IO, nullptr, nullptr, [&] {
        ioRunning.open();
        // Times out if the network task waits behind this one.
        sawNetwork = networkDone.waitFor(std::chrono::seconds(20));
        // Opened after sawNetwork is stored, so the test reads the final value.
        ioDone.open();
    });
    // Makes sure the IO task already occupies its worker; otherwise the network task could finish
    // first even on a single shared thread.
    ioRunning.wait();
    pool->enqueue(TaskType::TASK_NETWORK, nullptr, nullptr, [&] { networkDone.open(); });
    ioDone.wait();
    EXPECT_TRUE(sawNetwork);
}

TEST_F(AsyncTaskPoolTest, OutOfRangeTypesAndEmptyTasksAreRefused) {
    for (int type : {-1, 3, 7}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(pool->stopTasks(static_cast<TaskType>(type)));
        EXPECT_FALSE(pool->enqueue(static_cast<TaskType>(type), nullptr, nullptr, [] {}));
    }
    // The type is valid here, so the refusal can only come from the null task.
    EXPECT_FALSE(pool->enqueue(TaskType::TASK_IO, nullptr, nullptr, nullptr));
}

TEST_F(AsyncTaskPoolTest, WithoutASchedulerTheCallbackIsDroppedButTheTaskRuns) {
    setEngineThreadScheduler(nullptr);
    Gate ran;
    pool->enqueue(
        TaskType::TASK_IO, [&](void*) { record("called back"); }, nullptr, [&] { ran.open(); });
    ran.wait();
    // The gate opens inside the task, before its callback is due. Destroying the pool waits for
    // the worker, so the callback has been dealt with by the time the log is checked.
    pool.reset();
    scheduler.update(0.0f);
    EXPECT_TRUE(recorded().empty());
}

// A pointer held across a destroy reaches a stopped pool, never freed memory;
// the next getInstance starts the same pool again.
TEST_F(AsyncTaskPoolTest, TheSharedPoolStopsOnDestroyAndStartsAgainInPlace) {
    AsyncTaskPool* shared = AsyncTaskPool::getInstance();
    EXPECT_EQ(AsyncTaskPool::getInstance(), shared);
    Gate ran;
    shared->enqueue(TaskType::TASK_OTHER, nullptr, nullptr, [&] { ran.open(); });
    ran.wait();
    AsyncTaskPool::destroyInstance();
    AsyncTaskPool::destroyInstance();  // a second destroy is harmless

    EXPECT_FALSE(shared->enqueue(TaskType::TASK_IO, nullptr, nullptr, [] {}));
    // In contrast to enqueue, stopTasks still accepts a valid type on a stopped pool.
    EXPECT_TRUE(shared->stopTasks(TaskType::TASK_IO));

    ASSERT_EQ(AsyncTaskPool::getInstance(), shared);
    Gate again;
    EXPECT_TRUE(shared->enqueue(TaskType::TASK_IO, nullptr, nullptr, [&] { again.open(); }));
    again.wait();
    // TearDown resets only the fixture's own pool, so the shared one is stopped here.
    AsyncTaskPool::destroyInstance();
}

}  // namespace
}  // namespace stage2d
