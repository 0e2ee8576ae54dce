#include "app/services/MainThreadQueue.h"

#include "core/base/Scheduler.h"
#include "scene/director/Director.h"

namespace stage2d {

void postToMainThread(std::function<void()> work) {
    if (Director::hasInstance()) {
        if (Scheduler* scheduler = Director::getInstance()->getScheduler()) {
            scheduler->performFunctionInEngineThread(std::move(work));
            return;
        }
    }
    work();
}

}  // namespace stage2d
