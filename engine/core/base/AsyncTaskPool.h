#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace stage2d {

// Runs blocking work off the engine thread and hands each result back to it.
// Three workers, one per task type, each a thread with its own first-in
// first-out queue: tasks of one type run one after the other, tasks of
// different types in parallel. After a task has run, its worker queues the
// task's callback on the engine-thread queue (EngineThreadQueue.h), so
// callbacks always run on the engine thread, in the order their tasks
// finished, during a later tick. A task that finishes while the queue is
// closed drops its callback with a log line.
//
// Any thread may enqueue; getInstance/destroyInstance are engine-thread calls.
class AsyncTaskPool {
public:
    // The numbers are part of the script interface.
    enum class TaskType : int32_t {
        TASK_IO = 0,
        TASK_NETWORK = 1,
        TASK_OTHER = 2,
        TASK_MAX_TYPE = 3,
    };

    using TaskCallback = std::function<void(void*)>;

    // The shared pool, its three threads started on first use and again on
    // the first use after a destroy. Its address never changes.
    static AsyncTaskPool* getInstance();
    // Stops the shared pool as the destructor would (queues emptied, workers
    // joined). Its storage is kept for the life of the process: a pointer or a
    // script proxy held across the destroy reaches a stopped pool, which
    // refuses new tasks until getInstance starts it again, never freed memory.
    static void destroyInstance();

    AsyncTaskPool();
    // Empties every queue (those tasks and callbacks never run) and joins the
    // workers, in the order other, network, file; a running task completes
    // first and still queues its callback.
    ~AsyncTaskPool();
    AsyncTaskPool(const AsyncTaskPool&) = delete;
    AsyncTaskPool& operator=(const AsyncTaskPool&) = delete;

    // Empties the queues of that worker; a running task finishes and its
    // callback is still delivered. False (nothing done) for a type out of range.
    bool stopTasks(TaskType type);

    // Queues `task` on the worker of `type`; `callback(callbackParam)` runs on
    // the engine thread after it. An empty callback is allowed (nothing is
    // called back). False for a type out of range or an empty task.
    bool enqueue(TaskType type, TaskCallback callback, void* callbackParam, std::function<void()> task);

    // The tasks queued or running whose callbacks are not queued for the
    // engine thread yet: once it is 0, every task handed to the pool so far
    // has its completion waiting on the engine thread (a replay waits for
    // that, so that each completion runs at the same tick in every run).
    std::size_t unfinishedTasks();

private:
    class ThreadTasks {
    public:
        ThreadTasks();
        ~ThreadTasks();
        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

        void clear();
        // False while stopped.
        bool enqueue(std::function<void()> task, TaskCallback callback, void* callbackParam);
        // Starts the worker when it is not running.
        void start();
        // Drops the queue, lets a running task finish and joins the worker.
        void stop();
        std::size_t unfinished();

    private:
        struct Entry {
            std::function<void()> task;
            TaskCallback callback;
            void* callbackParam = nullptr;
        };

        void run();

        std::mutex _queueMutex;
        std::condition_variable _condition;
        std::deque<Entry> _queue;
        // The queued entries and the running one until its callback is queued.
        std::size_t _unfinished = 0;
        bool _stop = false;
        // Last: started once the queue and the flag exist.
        std::thread _thread;
    };

    static constexpr int kTypeCount = static_cast<int>(TaskType::TASK_MAX_TYPE);
    static bool validType(TaskType type);
    void startWorkers();
    // In the order other, network, file.
    void stopWorkers();

    // Destroyed in reverse order: other, network, file.
    ThreadTasks _threadTasks[kTypeCount];
};

}  // namespace stage2d
