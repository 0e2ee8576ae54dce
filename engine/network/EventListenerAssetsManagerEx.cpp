/*
 * Subscribes a callback to one manager's event name and filters what arrives under it. create and
 * clone both end in initFor, which stores the manager, its life token and the callback, then
 * registers a wrapper that checks all three before each call.
 */
#include "network/EventListenerAssetsManagerEx.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/StringUtils.h"
#include "network/AssetsManagerEx.h"

#include <new>
#include <utility>

namespace stage2d::extension {

std::string EventListenerAssetsManagerEx::listenerIdFor(const AssetsManagerEx* manager) {
    return "__cc_assets_manager_" + StringUtils::format("%p", static_cast<const void*>(manager));
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(AssetsManagerEx* manager, const Callback& callback) {
    auto* listener = new (std::nothrow) EventListenerAssetsManagerEx();
    return autoreleasedOrNull(listener, listener && listener->init(manager, callback));
}

bool EventListenerAssetsManagerEx::init(const AssetsManagerEx* manager, const Callback& callback) {
    // A null manager gets an empty token, which never locks, so its wrapper delivers nothing.
    return initFor(manager, manager != nullptr ? manager->lifeToken() : std::weak_ptr<const bool>(), callback);
}

bool EventListenerAssetsManagerEx::initFor(const AssetsManagerEx* manager, std::weak_ptr<const bool> managerLife,
                                           const Callback& callback) {
    _AssetsManagerEx = manager;
    _managerLife = std::move(managerLife);
    _onAssetsManagerExEvent = callback;
    // The wrapper captures this listener, so a clone needs a wrapper of its own and cannot share
    // this one.
    auto wrapper = [this](EventCustom* event) {
        // The name alone is the address: once the manager has gone, a new one
        // at the same address raises events of the same name.
        const auto life = _managerLife.lock();
        // Two signs mean the manager is gone: the token no longer locks, or it still exists but
        // holds false.
        if (!_onAssetsManagerExEvent || !life || !*life) {
            return;
        }
        // An event of another class gives null here, skips the manager check and reaches the
        // callback as null.
        auto* update = dynamic_cast<EventAssetsManagerEx*>(event);
        if (update != nullptr && update->getAssetsManagerEx() != _AssetsManagerEx) {
            return;
        }
        _onAssetsManagerExEvent(update);
    };
    return EventListenerCustom::init(listenerIdFor(manager), wrapper);
}

bool EventListenerAssetsManagerEx::checkAvailable() {
    return EventListenerCustom::checkAvailable() && _AssetsManagerEx != nullptr &&
           static_cast<bool>(_onAssetsManagerExEvent);
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::clone() {
    auto* listener = new (std::nothrow) EventListenerAssetsManagerEx();
    // Passes on the stored token instead of calling init, which would read the manager through a
    // pointer that may dangle.
    return autoreleasedOrNull(listener,
                              listener && listener->initFor(_AssetsManagerEx, _managerLife, _onAssetsManagerExEvent));
}

}  // namespace stage2d::extension
