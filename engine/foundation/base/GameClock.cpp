/*
 * Serves time and sleeping from an installed source, or from the steady clock and a real sleep for
 * whichever function is absent. Callers work on a copy of the installed state, and each change
 * raises an id that lets marks notice it.
 */
#include "foundation/base/GameClock.h"

#include <memory>
#include <mutex>
#include <thread>

namespace stage2d {

namespace {

struct Installed {
    std::shared_ptr<const GameClock::Source> source;  // null: the steady clock
    std::uint64_t id = 0;                             // moves on at each change
    GameClock::TimePoint start{};                     // the source's present when it came in
};

std::mutex g_mutex;
Installed g_installed;

// A copy, so that a source runs without the lock (it may read the clock itself).
Installed installed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_installed;
}

GameClock::TimePoint read(const Installed& clock) {
    return clock.source && clock.source->now ? clock.source->now() : std::chrono::steady_clock::now();
}

}  // namespace

GameClock::TimePoint GameClock::now() { return read(installed()); }

void GameClock::sleepFor(Duration duration) {
    const Installed clock = installed();
    if (clock.source && clock.source->sleepFor) {
        clock.source->sleepFor(duration);
        return;
    }
    std::this_thread::sleep_for(duration);
}

GameClock::Mark GameClock::mark() {
    const Installed clock = installed();
    Mark reading;
    reading._at = read(clock);
    reading._sourceStart = clock.start;
    reading._source = clock.id;
    return reading;
}

GameClock::Duration GameClock::Mark::since(const Mark& earlier) const {
    // If the source changed, the time before the change is not counted: with a new source starting
    // at 100 and now at 103, the result is 3.
    return _at - (earlier._source == _source ? earlier._at : _sourceStart);
}

void GameClock::install(Source source) {
    auto shared = source.now || source.sleepFor ? std::make_shared<const Source>(std::move(source)) : nullptr;
    Installed next;
    next.source = shared;
    // Read before the lock is taken, because the source may read the clock itself and the mutex is
    // not recursive.
    next.start = read(next);
    std::lock_guard<std::mutex> lock(g_mutex);
    next.id = g_installed.id + 1;
    g_installed = std::move(next);
}

GameClock::ScopedSource::ScopedSource(Source source) {
    // With no source installed, _previous stays empty, and installing it later brings back the
    // steady clock.
    if (const auto current = installed().source) _previous = *current;
    install(std::move(source));
}

// Reinstalling gets a new id, so marks taken before the scope also count from this moment.
GameClock::ScopedSource::~ScopedSource() { install(std::move(_previous)); }

}  // namespace stage2d
