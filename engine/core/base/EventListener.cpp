#include "core/base/EventListener.h"

#include "foundation/base/Log.h"

namespace stage2d {

EventListener::EventListener() = default;

bool EventListener::init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback) {
    // A dispatcher files a registered listener under its id and node, and
    // lets go of it once it reads it as unregistered: starting it afresh
    // there would free it while the dispatcher still lists it.
    if (_isRegistered) {
        log("EventListener::init: the listener is registered with a dispatcher; it is not initialised again");
        return false;
    }
    _onEvent = callback;
    _type = type;
    _listenerID = listenerID;
    _isRegistered = false;
    _paused = true;
    _isEnabled = true;
    return true;
}

bool EventListener::checkAvailable() { return static_cast<bool>(_onEvent); }

}  // namespace stage2d
