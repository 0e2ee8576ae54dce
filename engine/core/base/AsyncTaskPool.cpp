#include "core/base/AsyncTaskPool.h"

#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"

#include <utility>

namespace stage2d {

namespace {
AsyncTaskPool* s_sharedPool = nullptr;

// Guards the installed scheduler and is held while a worker queues a callback
// with it, so uninstalling waits for such a worker.
std::mutex& callbackSchedulerMutex() {
    static std::mutex mutex;
    return mutex;
}
Scheduler* s_callbackScheduler = nullptr;

void deliverCallback(AsyncTaskPool::TaskCallback callback, void* callbackParam) {
    if (!callback) return;
    std::lock_guard<std::mutex> lock(callbackSchedulerMutex());
    if (!s_callbackScheduler) {
        log("AsyncTaskPool: no scheduler installed, a task's callback is dropped");
        return;
    }
    s_callbackScheduler->performFunctionInEngineThread(
        [callback = std::move(callback), callbackParam] { callback(callbackParam); });
}
}  // namespace

AsyncTaskPool* AsyncTaskPool::getInstance() {
    if (!s_sharedPool) s_sharedPool = new AsyncTaskPool();
    return s_sharedPool;
}

void AsyncTaskPool::destroyInstance() {
    delete s_sharedPool;
    s_sharedPool = nullptr;
}

void AsyncTaskPool::setCallbackScheduler(Scheduler* scheduler) {
    std::lock_guard<std::mutex> lock(callbackSchedulerMutex());
    s_callbackScheduler = scheduler;
}

Scheduler* AsyncTaskPool::getCallbackScheduler() {
    std::lock_guard<std::mutex> lock(callbackSchedulerMutex());
    return s_callbackScheduler;
}

AsyncTaskPool::AsyncTaskPool() = default;

AsyncTaskPool::~AsyncTaskPool() = default;

bool AsyncTaskPool::validType(TaskType type) {
    const auto index = static_cast<int32_t>(type);
    return index >= 0 && index < kTypeCount;
}

bool AsyncTaskPool::stopTasks(TaskType type) {
    if (!validType(type)) {
        log("AsyncTaskPool: stopTasks with an unknown task type %d", static_cast<int>(type));
        return false;
    }
    _threadTasks[static_cast<int>(type)].clear();
    return true;
}

bool AsyncTaskPool::enqueue(TaskType type, TaskCallback callback, void* callbackParam, std::function<void()> task) {
    if (!validType(type)) {
        log("AsyncTaskPool: enqueue with an unknown task type %d", static_cast<int>(type));
        return false;
    }
    if (!task) return false;
    return _threadTasks[static_cast<int>(type)].enqueue(std::move(task), std::move(callback), callbackParam);
}

AsyncTaskPool::ThreadTasks::ThreadTasks() : _thread([this] { run(); }) {}

AsyncTaskPool::ThreadTasks::~ThreadTasks() {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        _queue.clear();
    }
    _condition.notify_all();
    _thread.join();
}

void AsyncTaskPool::ThreadTasks::clear() {
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        dropped.swap(_queue);
    }
    // The dropped entries' captured state is destroyed outside the lock.
}

bool AsyncTaskPool::ThreadTasks::enqueue(std::function<void()> task, TaskCallback callback, void* callbackParam) {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stop) return false;
        _queue.push_back(Entry{std::move(task), std::move(callback), callbackParam});
    }
    _condition.notify_one();
    return true;
}

void AsyncTaskPool::ThreadTasks::run() {
    for (;;) {
        Entry entry;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_queue.empty(); });
            if (_queue.empty()) return;
            entry = std::move(_queue.front());
            _queue.pop_front();
        }
        entry.task();
        deliverCallback(std::move(entry.callback), entry.callbackParam);
    }
}

}  // namespace stage2d
