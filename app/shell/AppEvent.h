#pragma once

#include <string>

#include "core/base/EventCustom.h"

namespace stage2d {

// The player's own custom events: a menu click ("APP.EVENT", type 1, data a
// small JSON object naming the item, user data the item) and a file dropped
// on the window ("APP.EVENT.DROP", type 2, data the dropped path).
class AppEvent : public EventCustom {
public:
    static constexpr int kMenuClicked = 1;
    static constexpr int kFileDropped = 2;

    AppEvent(const std::string& eventName, int eventType);

    void setDataString(const std::string& data) { _dataString = data; }
    const std::string& getDataString() const { return _dataString; }
    void setEventType(int type) { _eventType = type; }
    int getEventType() const { return _eventType; }

private:
    std::string _dataString;
    int _eventType;
};

}  // namespace stage2d
