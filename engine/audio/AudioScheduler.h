#pragma once

#include <functional>

namespace stage2d {

class Scheduler;

namespace audio {

// The audio layers poll their records once a frame on the engine thread's
// scheduler, which the director owns; the director sits above audio, so it
// installs a provider here rather than audio reaching up. Until one is
// installed (or after it is cleared) nothing is polled. Worker threads never
// ask for it: their results go through the engine-thread queue
// (core/base/EngineThreadQueue.h). Install, clear and ask on the main thread.
using SchedulerProvider = std::function<Scheduler*()>;
void setSchedulerProvider(SchedulerProvider provider);
// The scheduler now, or null.
Scheduler* scheduler();

}  // namespace audio
}  // namespace stage2d
