#include "core/base/EngineThreadQueue.h"

#include "core/base/Scheduler.h"

#include <mutex>
#include <utility>
#include <vector>

namespace stage2d {

namespace {

struct QueueState {
    std::mutex mutex;
    Scheduler* scheduler = nullptr;
    // Posted while closed; destroyed on the engine thread only.
    std::vector<std::function<void()>> closedWork;
};

// Never destroyed: a worker may still post while the process exits, and work
// kept for the engine thread then stays reachable rather than being destroyed
// by whichever thread runs the exit.
QueueState& state() {
    static QueueState* s_state = new QueueState();
    return *s_state;
}

std::vector<std::function<void()>> takeClosedWork(QueueState& queue) {
    std::vector<std::function<void()>> taken;
    taken.swap(queue.closedWork);
    return taken;
}

}  // namespace

bool postToEngineThread(std::function<void()> work) {
    if (!work) return false;
    QueueState& queue = state();
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.scheduler == nullptr) {
        queue.closedWork.push_back(std::move(work));
        return false;
    }
    // The scheduler takes its own lock inside this one; it never calls back
    // here while holding it, so the order is always queue, then scheduler.
    queue.scheduler->performFunctionInEngineThread(std::move(work));
    return true;
}

void postFromEngineThread(std::function<void()> work) {
    if (!work) return;
    {
        QueueState& queue = state();
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (queue.scheduler != nullptr) {
            queue.scheduler->performFunctionInEngineThread(std::move(work));
            return;
        }
    }
    // Outside the lock: the work may post in turn.
    work();
}

void setEngineThreadScheduler(Scheduler* scheduler) {
    QueueState& queue = state();
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.scheduler = scheduler;
        dropped = takeClosedWork(queue);
    }
    // Destroyed outside the lock: a captured object's destructor may post.
}

Scheduler* getEngineThreadScheduler() {
    QueueState& queue = state();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return queue.scheduler;
}

std::size_t discardClosedEngineThreadWork() {
    QueueState& queue = state();
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        dropped = takeClosedWork(queue);
    }
    return dropped.size();
}

}  // namespace stage2d
