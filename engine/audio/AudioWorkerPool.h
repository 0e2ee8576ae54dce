#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stage2d::experimental {

// A fixed set of worker threads sharing one first-in-first-out task queue (the
// audio engine decodes files on them). Destruction stops the workers, joins
// them and drops the tasks still queued without running them: a task must
// therefore never be the only thing that ends a wait (see AudioCache).
class AudioWorkerPool {
public:
    explicit AudioWorkerPool(int threads);
    ~AudioWorkerPool();
    AudioWorkerPool(const AudioWorkerPool&) = delete;
    AudioWorkerPool& operator=(const AudioWorkerPool&) = delete;

    // Any thread.
    void addTask(std::function<void()> task);

    // Tasks of every pool not yet run to their end (any thread): once it is
    // 0, every decode asked for so far is done and what it posted to the
    // engine thread is queued (a replay waits for that).
    static int unfinishedTasks();

private:
    void run();

    std::vector<std::thread> _workers;
    std::deque<std::function<void()>> _tasks;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
};

}  // namespace stage2d::experimental
