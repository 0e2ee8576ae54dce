#include "network/EventListenerAssetsManagerEx.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/StringUtils.h"

#include <new>

namespace stage2d::extension {

std::string EventListenerAssetsManagerEx::listenerIdFor(const AssetsManagerEx* manager) {
    return "__cc_assets_manager_" + StringUtils::format("%p", static_cast<const void*>(manager));
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(AssetsManagerEx* manager, const Callback& callback) {
    auto* listener = new (std::nothrow) EventListenerAssetsManagerEx();
    return autoreleasedOrNull(listener, listener && listener->init(manager, callback));
}

bool EventListenerAssetsManagerEx::init(const AssetsManagerEx* manager, const Callback& callback) {
    _AssetsManagerEx = manager;
    _onAssetsManagerExEvent = callback;
    auto wrapper = [this](EventCustom* event) {
        if (_onAssetsManagerExEvent) {
            _onAssetsManagerExEvent(dynamic_cast<EventAssetsManagerEx*>(event));
        }
    };
    return EventListenerCustom::init(listenerIdFor(manager), wrapper);
}

bool EventListenerAssetsManagerEx::checkAvailable() {
    return EventListenerCustom::checkAvailable() && _AssetsManagerEx != nullptr &&
           static_cast<bool>(_onAssetsManagerExEvent);
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::clone() {
    auto* listener = new (std::nothrow) EventListenerAssetsManagerEx();
    return autoreleasedOrNull(listener, listener && listener->init(_AssetsManagerEx, _onAssetsManagerExEvent));
}

}  // namespace stage2d::extension
