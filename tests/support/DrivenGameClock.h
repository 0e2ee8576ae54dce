#pragma once
// The game clock (foundation/base/GameClock.h) driven by the test while the
// object lives: time moves only by advance() and by the engine's own waits,
// which return at once. Frames, touch speeds, delays between sounds and the
// upload budget measure what the test says, never what a loaded machine takes.

#include "foundation/base/GameClock.h"

namespace stage2d::test {

class DrivenGameClock {
public:
    DrivenGameClock();
    DrivenGameClock(const DrivenGameClock&) = delete;
    DrivenGameClock& operator=(const DrivenGameClock&) = delete;

    void advance(GameClock::Duration step) { _now += step; }
    GameClock::TimePoint now() const { return _now; }
    // What the engine asked to wait, in all.
    GameClock::Duration waited() const { return _waited; }

private:
    // Far from the steady clock's epoch, as a machine's clock is.
    GameClock::TimePoint _now{std::chrono::hours(1)};
    GameClock::Duration _waited{};
    GameClock::ScopedSource _source;
};

}  // namespace stage2d::test
