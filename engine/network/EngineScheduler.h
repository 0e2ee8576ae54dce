#pragma once

namespace stage2d {
class Scheduler;
}

namespace stage2d::network {

// The scheduler that network results reach the main thread on: the
// engine-thread queue's (core/base/EngineThreadQueue.h), under this library's
// name. The director opens that queue on its own scheduler and closes it
// before the scheduler goes; programs and tests without a director install
// theirs here (null closes). Workers of this library never keep a scheduler:
// they post through the queue, so a transfer that ends after the game has
// ended delivers nothing. Main thread only.
void setEngineScheduler(Scheduler* scheduler);
Scheduler* getEngineScheduler();

}  // namespace stage2d::network
