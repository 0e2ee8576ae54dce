#pragma once
// Libraries above the scene layer deliver their results on the engine thread
// through the director's scheduler, yet the director cannot reach them. They
// install a hook that the director calls with its scheduler whenever it starts
// using one (when it is made and when setScheduler swaps it) and with null
// before that scheduler goes.

#include <functional>

namespace stage2d {

class Scheduler;

using SchedulerHook = std::function<void(Scheduler*)>;

// An empty function uninstalls. Main thread only.
void setSchedulerHook(SchedulerHook hook);
const SchedulerHook& getSchedulerHook();

}  // namespace stage2d
