#pragma once

#include "foundation/base/Ref.h"

namespace stage2d {

// Delivers touches, keys, mouse, acceleration, focus and custom events to the
// registered listeners. The director owns one; taking over a GL view enables
// it. Engine thread only.
class EventDispatcher : public Ref {
public:
    EventDispatcher() = default;
    ~EventDispatcher() override = default;

    // A disabled dispatcher delivers nothing.
    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }

    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

private:
    bool _isEnabled = false;
};

}  // namespace stage2d
