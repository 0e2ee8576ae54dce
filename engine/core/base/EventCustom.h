#pragma once

#include "core/base/Event.h"

#include <string>

namespace stage2d {

// A notification by name; the name is the listener id it is delivered under.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName);

    const std::string& getEventName() const { return _eventName; }

    // Never owned or freed by the event.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

private:
    void* _userData = nullptr;
    std::string _eventName;
};

}  // namespace stage2d
