/*
 * Runs queued tasks on one worker thread per task type and posts their callbacks to the engine
 * thread. An enqueue passes the type check and lands in that type's ThreadTasks, whose run loop
 * takes one entry at a time and runs it without holding the lock. _queueMutex guards the queue,
 * the stop flag and the unfinished count, which change together. The shared pool is stopped and
 * started again but not deleted.
 */
#include "core/base/AsyncTaskPool.h"

#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"

#include <utility>

namespace stage2d {

namespace {
// Made once and never freed (see destroyInstance); engine thread only.
AsyncTaskPool* s_sharedPool = nullptr;
bool s_sharedPoolRunning = false;

void deliverCallback(AsyncTaskPool::TaskCallback callback, void* callbackParam) {
    if (!callback) return;
    // callbackParam travels as a bare pointer, so what it points to must live until the callback
    // has run on the engine thread.
    if (!postToEngineThread([callback = std::move(callback), callbackParam] { callback(callbackParam); })) {
        log("AsyncTaskPool: no scheduler installed, a task's callback is dropped");
    }
}
}  // namespace

AsyncTaskPool* AsyncTaskPool::getInstance() {
    if (!s_sharedPool) {
        s_sharedPool = new AsyncTaskPool();
    } else if (!s_sharedPoolRunning) {
        // Only a pool stopped by destroyInstance needs this; a new one has its threads started by
        // the ThreadTasks constructor.
        s_sharedPool->startWorkers();
    }
    s_sharedPoolRunning = true;
    return s_sharedPool;
}

void AsyncTaskPool::destroyInstance() {
    if (s_sharedPool && s_sharedPoolRunning) s_sharedPool->stopWorkers();
    s_sharedPoolRunning = false;
}

AsyncTaskPool::AsyncTaskPool() = default;

AsyncTaskPool::~AsyncTaskPool() { stopWorkers(); }

void AsyncTaskPool::startWorkers() {
    for (ThreadTasks& tasks : _threadTasks) tasks.start();
}

void AsyncTaskPool::stopWorkers() {
    // Workers are stopped one at a time, so those of lower index keep taking and running tasks
    // until their turn comes.
    for (int i = kTypeCount - 1; i >= 0; --i) _threadTasks[i].stop();
}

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

std::size_t AsyncTaskPool::unfinishedTasks() {
    std::size_t count = 0;
    for (ThreadTasks& tasks : _threadTasks) count += tasks.unfinished();
    return count;
}

bool AsyncTaskPool::enqueue(TaskType type, TaskCallback callback, void* callbackParam, std::function<void()> task) {
    if (!validType(type)) {
        log("AsyncTaskPool: enqueue with an unknown task type %d", static_cast<int>(type));
        return false;
    }
    if (!task) return false;
    return _threadTasks[static_cast<int>(type)].enqueue(std::move(task), std::move(callback), callbackParam);
}

AsyncTaskPool::ThreadTasks::ThreadTasks() { start(); }

AsyncTaskPool::ThreadTasks::~ThreadTasks() { stop(); }

void AsyncTaskPool::ThreadTasks::start() {
    // A joined thread is no longer joinable, so a restart gets past this; assigning over a thread
    // that is still joinable would end the process.
    if (_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        // Cleared before the thread exists, or the new worker could see the old flag with an empty
        // queue and return at once.
        _stop = false;
    }
    _thread = std::thread([this] { run(); });
}

void AsyncTaskPool::ThreadTasks::stop() {
    {
        std::deque<Entry> dropped;
        {
            std::lock_guard<std::mutex> lock(_queueMutex);
            _stop = true;
            dropped.swap(_queue);
            // Only the dropped entries are subtracted; a running one stays counted until run
            // lowers the count itself.
            _unfinished -= dropped.size();
        }
        _condition.notify_all();
        // The dropped entries' captured state goes here: outside the lock, and
        // before the join, so a running task may wait for it.
    }
    if (_thread.joinable()) _thread.join();
}

void AsyncTaskPool::ThreadTasks::clear() {
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        dropped.swap(_queue);
        _unfinished -= dropped.size();
    }
    // The dropped entries' captured state is destroyed outside the lock.
}

std::size_t AsyncTaskPool::ThreadTasks::unfinished() {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _unfinished;
}

bool AsyncTaskPool::ThreadTasks::enqueue(std::function<void()> task, TaskCallback callback, void* callbackParam) {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        // Checked under the lock that stop holds while it empties the queue, so no entry can slip
        // in behind a stop.
        if (_stop) return false;
        _queue.push_back(Entry{std::move(task), std::move(callback), callbackParam});
        ++_unfinished;
    }
    _condition.notify_one();
    return true;
}

void AsyncTaskPool::ThreadTasks::run() {
    for (;;) {
        // Outlives the lock taken at the end of the pass, so the task's captured state is
        // destroyed with the mutex free.
        Entry entry;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_queue.empty(); });
            // The wait ends only for a stop or an entry, so an empty queue here means stop.
            if (_queue.empty()) return;
            entry = std::move(_queue.front());
            _queue.pop_front();
        }
        // A task must not throw: nothing here catches it, and an exception leaving a thread
        // function ends the process.
        entry.task();
        deliverCallback(std::move(entry.callback), entry.callbackParam);
        std::lock_guard<std::mutex> lock(_queueMutex);
        --_unfinished;
    }
}

}  // namespace stage2d
