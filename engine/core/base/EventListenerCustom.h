#pragma once

#include "core/base/EventCustom.h"
#include "core/base/EventListener.h"

#include <functional>

namespace stage2d {

// Custom events of one name; the name is the listener id.
class EventListenerCustom : public EventListener {
public:
    using CustomCallback = std::function<void(EventCustom*)>;

    static EventListenerCustom* create(const std::string& eventName, const CustomCallback& callback);

    EventListenerCustom() = default;
    bool init(const ListenerID& listenerId, const CustomCallback& callback);

    // The base rule (generic callback set) and customEvent set.
    bool checkAvailable() override;
    EventListenerCustom* clone() override;

    CustomCallback customEvent;
};

}  // namespace stage2d
