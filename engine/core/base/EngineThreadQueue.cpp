#include "core/base/EngineThreadQueue.h"

#include "core/base/Scheduler.h"

#include <mutex>
#include <utility>
#include <vector>

namespace stage2d {

// The scheduler keeps the queued work; this is its only way in.
class EngineThreadQueueAccess {
public:
    static void append(Scheduler& scheduler, std::function<void()> work, bool control) {
        scheduler.appendFunction(std::move(work), control);
    }
    static std::function<void()> takeControl(Scheduler& scheduler, bool frontOnly) {
        return scheduler.takeControlFunction(frontOnly);
    }
};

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

// Engine thread only.
std::function<void()>& workObserver() {
    static std::function<void()>* s_observer = new std::function<void()>();
    return *s_observer;
}

std::vector<std::function<void()>> takeClosedWork(QueueState& queue) {
    std::vector<std::function<void()>> taken;
    taken.swap(queue.closedWork);
    return taken;
}

// Under the queue's lock. The scheduler takes its own lock inside this one;
// it never calls back here while holding it, so the order is always queue,
// then scheduler.
bool appendLocked(QueueState& queue, std::function<void()>& work, EngineThreadWork kind) {
    if (queue.scheduler == nullptr) {
        queue.closedWork.push_back(std::move(work));
        return false;
    }
    EngineThreadQueueAccess::append(*queue.scheduler, std::move(work), kind == EngineThreadWork::Control);
    return true;
}

}  // namespace

bool postToEngineThread(std::function<void()> work, EngineThreadWork kind) {
    if (!work) return false;
    QueueState& queue = state();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return appendLocked(queue, work, kind);
}

bool postFromEngineThread(std::function<void()> work, WhenClosed closed) {
    if (!work) return false;
    {
        QueueState& queue = state();
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (queue.scheduler != nullptr) {
            EngineThreadQueueAccess::append(*queue.scheduler, std::move(work), false);
            return true;
        }
    }
    if (closed == WhenClosed::IsDropped) return false;
    // Outside the lock: the work may post in turn.
    work();
    return true;
}

bool runNextEngineThreadControl(Scheduler* scheduler, bool loopTicks) {
    std::function<void()> control;
    {
        QueueState& queue = state();
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (scheduler == nullptr || queue.scheduler != scheduler) return false;
        control = EngineThreadQueueAccess::takeControl(*scheduler, loopTicks);
    }
    if (!control) return false;
    // Outside the lock: the control may post in turn.
    control();
    afterEngineThreadWork();
    return true;
}

void setEngineThreadWorkObserver(std::function<void()> observer) { workObserver() = std::move(observer); }

void afterEngineThreadWork() {
    if (workObserver()) workObserver()();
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
