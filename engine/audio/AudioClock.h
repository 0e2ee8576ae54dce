#pragma once

#include <functional>

namespace stage2d::audio {

// The time the audio layers read and wait on: the audio engine measures its
// profiles' minimum delay between two plays with now(), and the audio manager
// waits between its session retries with sleepFor(). A test installs its own
// so that these follow a clock it drives instead of the wall clock. Install
// and clear on the main thread, while nothing plays.
struct Clock {
    std::function<double()> now;           // seconds, never decreasing
    std::function<void(double)> sleepFor;  // blocks for the given seconds
};
// An empty function puts the real one back.
void setClock(Clock clock);

double now();
void sleepFor(double seconds);

}  // namespace stage2d::audio
