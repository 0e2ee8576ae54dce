#pragma once

#include <functional>

namespace stage2d {
class EventCustom;
}

namespace stage2d::network {

// How the hot-update managers hand their events to the engine's event
// dispatcher, which lives above this library: the director installs a
// function that dispatches synchronously (and an empty one before it goes).
// Managers take the function when they are made. Main thread only.
using EventDispatchFunction = std::function<void(EventCustom*)>;
void setEventDispatchFunction(const EventDispatchFunction& dispatch);
const EventDispatchFunction& getEventDispatchFunction();

}  // namespace stage2d::network
