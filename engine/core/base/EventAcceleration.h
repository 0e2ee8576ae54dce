#pragma once

#include "core/base/Event.h"

namespace stage2d {

// One accelerometer sample, handed to script handlers unchanged.
struct Acceleration {
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;
};

// Carries an acceleration sample. Nothing raises it on the desktop.
class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acc);

    const Acceleration& getAcceleration() const { return _acc; }
    Acceleration* getAccelerationPointer() { return &_acc; }

private:
    Acceleration _acc;
};

}  // namespace stage2d
