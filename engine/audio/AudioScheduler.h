#pragma once

#include <functional>

namespace stage2d {

class Scheduler;

namespace audio {

// The audio layers need the engine thread's scheduler (per-frame polling,
// results of worker threads handed to the main thread), which the director
// owns; the director sits above audio, so it installs a provider here rather
// than audio reaching up. Until one is installed (or after it is cleared) the
// audio layers run without one: nothing is polled and worker results that need
// the main thread are dropped. Install and clear on the main thread.
using SchedulerProvider = std::function<Scheduler*()>;
void setSchedulerProvider(SchedulerProvider provider);
// The scheduler now, or null.
Scheduler* scheduler();

}  // namespace audio
}  // namespace stage2d
