#pragma once

namespace stage2d::network {

// Connects this library to the director, which sits below it and cannot call
// it: hot-update events go synchronously through the event dispatcher of the
// director that exists when they are raised (dropped when there is none).
// Results need no connection: they reach the engine thread through the
// engine-thread queue (core/base/EngineThreadQueue.h), which every director
// opens on its scheduler itself. The shell's start-up calls it once, before
// or after the director is made.
void connectToDirector();

// Undoes connectToDirector (tests and shut-down).
void disconnectFromDirector();

}  // namespace stage2d::network
