/*
 * Workers sleep on one condition variable, take the oldest task under the mutex and run it with
 * the mutex released. Tasks can therefore run side by side and add others. A counter shared by all
 * pools follows each task from addTask until it has run or been dropped.
 */
#include "audio/AudioWorkerPool.h"

#include <pthread.h>

#include <atomic>

namespace stage2d::experimental {

namespace {
std::atomic<int> s_unfinishedTasks{0};
}  // namespace

int AudioWorkerPool::unfinishedTasks() { return s_unfinishedTasks.load(); }

AudioWorkerPool::AudioWorkerPool(int threads) {
    _workers.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        _workers.emplace_back([this] { run(); });
    }
}

AudioWorkerPool::~AudioWorkerPool() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    for (auto& worker : _workers) {
        worker.join();
    }
    s_unfinishedTasks -= static_cast<int>(_tasks.size());  // dropped unrun
}

void AudioWorkerPool::addTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tasks.push_back(std::move(task));
        // Counted before the mutex is released, so no worker can finish the task and count it down
        // first.
        ++s_unfinishedTasks;
    }
    _wake.notify_one();
}

void AudioWorkerPool::run() {
    // Named so that profilers and the benchmark tell our threads from OpenAL's.
    pthread_setname_np(pthread_self(), "audio-worker");
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stop || !_tasks.empty(); });
            // Tested before the queue is touched, so tasks still waiting are left for the
            // destructor to discount.
            if (_stop) {
                return;
            }
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        task();
        --s_unfinishedTasks;
    }
}

}  // namespace stage2d::experimental
