/*
 * Holds one replaceable provider function behind a mutex and calls a copy of it with the mutex
 * released, so a provider may itself install another without deadlock.
 */
#include "audio/AudioScheduler.h"

#include <mutex>

namespace stage2d::audio {

namespace {
std::mutex s_mutex;
SchedulerProvider& provider() {
    static SchedulerProvider instance;
    return instance;
}
}  // namespace

void setSchedulerProvider(SchedulerProvider newProvider) {
    std::lock_guard<std::mutex> lock(s_mutex);
    provider() = std::move(newProvider);
}

Scheduler* scheduler() {
    SchedulerProvider current;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        current = provider();
    }
    return current ? current() : nullptr;
}

}  // namespace stage2d::audio
