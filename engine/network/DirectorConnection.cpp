#include "network/DirectorConnection.h"

#include "core/base/EventCustom.h"
#include "network/EngineScheduler.h"
#include "network/EventDispatchHook.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/director/SchedulerHook.h"

namespace stage2d::network {

void connectToDirector() {
    setSchedulerHook([](Scheduler* scheduler) { setEngineScheduler(scheduler); });
    setEngineScheduler(Director::hasInstance() ? Director::getInstance()->getScheduler() : nullptr);
    setEventDispatchFunction([](EventCustom* event) {
        if (!Director::hasInstance()) return;
        if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher()) {
            dispatcher->dispatchEvent(event);
        }
    });
}

void disconnectFromDirector() {
    setSchedulerHook(nullptr);
    setEngineScheduler(nullptr);
    setEventDispatchFunction(nullptr);
}

}  // namespace stage2d::network
