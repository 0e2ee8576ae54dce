#include "core/base/Scheduler.h"

#include "core/base/EngineThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

// Several producers queue numbered functions while the engine thread ticks;
// every function must run once, on the engine thread, in each producer's order.
TEST(SchedulerThreads, FunctionsQueuedByManyThreadsRunOnceInOrderOnTheEngineThread) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 5000;

    Scheduler scheduler;
    setEngineThreadScheduler(&scheduler);
    const std::thread::id engineThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kProducers);  // touched on the engine thread only
    std::atomic<int> ranOffThread{0};
    std::atomic<int> producersDone{0};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                scheduler.performFunctionInEngineThread([&, p, i] {
                    if (std::this_thread::get_id() != engineThread) ++ranOffThread;
                    seen[p].push_back(i);
                });
                if (i % 1000 == 0) std::this_thread::yield();
            }
            ++producersDone;
        });
    }

    // Tick until every producer has finished, then once more to drain.
    while (producersDone.load() < kProducers) scheduler.update(0.016f);
    scheduler.update(0.016f);
    for (auto& t : producers) t.join();
    setEngineThreadScheduler(nullptr);

    EXPECT_EQ(ranOffThread.load(), 0);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kPerProducer)) << "producer " << p;
        for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
}

}  // namespace
}  // namespace stage2d
