#pragma once

#include <functional>

namespace stage2d {
class EventCustom;
}

namespace stage2d::network {

// How the hot-update managers hand their events to the engine's event
// dispatcher: the shell installs, through connectToDirector
// (DirectorConnection.h), a function that dispatches synchronously through
// the dispatcher of the director there is then, and removes it when it shuts
// down; with none installed, events go nowhere. Managers take the function
// when they are made. Main thread only.
using EventDispatchFunction = std::function<void(EventCustom*)>;
void setEventDispatchFunction(const EventDispatchFunction& dispatch);
const EventDispatchFunction& getEventDispatchFunction();

}  // namespace stage2d::network
