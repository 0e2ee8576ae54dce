/*
 * Installs a hook that hands each raised event to the current director's dispatcher.
 */
#include "network/DirectorConnection.h"

#include "core/base/EventCustom.h"
#include "network/EventDispatchHook.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d::network {

void connectToDirector() {
    setEventDispatchFunction([](EventCustom* event) {
        // Looked up at each event, so a director made after connecting is still found.
        if (!Director::hasInstance()) return;
        if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher()) {
            dispatcher->dispatchEvent(event);
        }
    });
}

void disconnectFromDirector() { setEventDispatchFunction(nullptr); }

}  // namespace stage2d::network
