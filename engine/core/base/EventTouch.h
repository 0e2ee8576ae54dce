#pragma once

#include "core/base/Event.h"

#include <cstdint>
#include <vector>

namespace stage2d {

class Touch;

// A phase of one or more touches. The touches are the GL view's; the event
// neither retains nor frees them.
class EventTouch : public Event {
public:
    // The GL view tracks at most this many touches at a time.
    static constexpr int MAX_TOUCHES = 15;

    enum class EventCode : int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    EventTouch();

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode eventCode) { _eventCode = eventCode; }

    // Read-only for listeners; the GL view fills it before dispatching.
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

}  // namespace stage2d
