#pragma once

#include "core/base/EventListenerCustom.h"
#include "network/EventAssetsManagerEx.h"

#include <functional>
#include <memory>
#include <string>

namespace stage2d::extension {

// The events of one hot-update manager, and only of that one for as long as
// the listener lives: a listener left registered after its manager went hears
// nothing more, even when a new manager takes the old one's address (and so
// its event name). The listener does not retain the manager.
class EventListenerAssetsManagerEx : public EventListenerCustom {
public:
    using Callback = std::function<void(EventAssetsManagerEx*)>;

    // Autoreleased; null when it cannot be made.
    static EventListenerAssetsManagerEx* create(AssetsManagerEx* manager, const Callback& callback);
    // "__cc_assets_manager_" followed by the manager's address ("%p").
    static std::string listenerIdFor(const AssetsManagerEx* manager);

    EventListenerAssetsManagerEx() = default;
    bool init(const AssetsManagerEx* manager, const Callback& callback);
    // Also needs a manager and a callback.
    bool checkAvailable() override;
    EventListenerAssetsManagerEx* clone() override;

private:
    bool initFor(const AssetsManagerEx* manager, std::weak_ptr<const bool> managerLife, const Callback& callback);

    Callback _onAssetsManagerExEvent;
    // Compared with an event's manager, never followed: it may have gone.
    const AssetsManagerEx* _AssetsManagerEx = nullptr;
    // Expires with the manager.
    std::weak_ptr<const bool> _managerLife;
};

}  // namespace stage2d::extension
