#pragma once

#include "core/base/EventListenerCustom.h"
#include "network/EventAssetsManagerEx.h"

#include <functional>
#include <string>

namespace stage2d::extension {

// The events of one hot-update manager. The listener does not retain the
// manager: its owner removes it before the manager goes.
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
    Callback _onAssetsManagerExEvent;
    const AssetsManagerEx* _AssetsManagerEx = nullptr;
};

}  // namespace stage2d::extension
