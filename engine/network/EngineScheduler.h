#pragma once

namespace stage2d {
class Scheduler;
}

namespace stage2d::network {

// The scheduler whose queue of functions carries network results to the main
// thread. The director owns the scheduler and sits above this library, so it
// installs it here (and null before it goes); objects of this library take it
// when they are made. Main thread only.
void setEngineScheduler(Scheduler* scheduler);
Scheduler* getEngineScheduler();

}  // namespace stage2d::network
