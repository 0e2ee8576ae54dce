/*
 * Hands work to a scheduler that each posting function finds its own way: postToMainThread asks
 * the director, while postFromAnyThread reads a registered pointer under a lock, so other threads
 * need not touch the director.
 */
#include "app/services/MainThreadQueue.h"

#include <mutex>

#include "core/base/Scheduler.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

std::mutex g_queueMutex;
Scheduler* g_queueScheduler = nullptr;  // guarded by g_queueMutex

}  // namespace

void postToMainThread(std::function<void()> work) {
    if (Director::hasInstance()) {
        if (Scheduler* scheduler = Director::getInstance()->getScheduler()) {
            scheduler->performFunctionInEngineThread(std::move(work));
            return;
        }
    }
    // Also reached when a director exists but has no scheduler; the work then runs inside the
    // caller's own call.
    work();
}

bool postFromAnyThread(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        if (g_queueScheduler != nullptr) {
            g_queueScheduler->performFunctionInEngineThread(std::move(work));
            return true;
        }
    }
    // The work is destroyed outside the lock: a captured object's destructor may post.
    return false;
}

void setMainThreadQueueScheduler(Scheduler* scheduler) {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queueScheduler = scheduler;
}

}  // namespace stage2d
