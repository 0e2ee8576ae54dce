/*
 * Reads time and sleeps through one process-wide clock; each of its two functions falls back
 * separately to the real time or a real thread sleep when it is empty.
 */
#include "audio/AudioClock.h"

#include "foundation/base/Utils.h"

#include <chrono>
#include <thread>

namespace stage2d::audio {

namespace {
Clock& installed() {
    static Clock clock;
    return clock;
}
}  // namespace

void setClock(Clock clock) { installed() = std::move(clock); }

double now() { return installed().now ? installed().now() : utils::gettime(); }

void sleepFor(double seconds) {
    if (installed().sleepFor) {
        installed().sleepFor(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace stage2d::audio
