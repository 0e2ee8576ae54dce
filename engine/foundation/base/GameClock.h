#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace stage2d {

// The game's one clock: what the director's frames (their delta time and
// seconds per frame), a touch's speed, the audio engine's minimum delay
// between two plays and the texture cache's per-frame upload budget measure,
// and what the audio manager waits on between its session retries. The
// steady clock, unless a test puts a source of its own in (ScopedSource) so
// that all of these follow a clock it drives instead of the machine's pace.
// Read on the main thread; a source changes only while nothing reads it.
class GameClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    static TimePoint now();
    // Blocks for `duration` on the game clock (a driven source moves on and
    // returns at once).
    static void sleepFor(Duration duration);

    // A reading to measure an interval from. Readings of two sources do not
    // compare: an interval that spans a change of source counts from the new
    // source's present at the change, as if it had always run.
    class Mark {
    public:
        TimePoint at() const { return _at; }
        // The time from `earlier` to this reading (negative if a source went back).
        Duration since(const Mark& earlier) const;

    private:
        friend class GameClock;
        TimePoint _at{};
        TimePoint _sourceStart{};
        std::uint64_t _source = 0;
    };
    static Mark mark();

    struct Source {
        std::function<TimePoint()> now;
        // Empty: the thread sleeps for real.
        std::function<void(Duration)> sleepFor;
    };
    // The source of the game clock while the object lives; the one before
    // comes back when it goes (nested scopes end in reverse order).
    class ScopedSource {
    public:
        explicit ScopedSource(Source source);
        ~ScopedSource();
        ScopedSource(const ScopedSource&) = delete;
        ScopedSource& operator=(const ScopedSource&) = delete;

    private:
        Source _previous;
    };

private:
    static void install(Source source);
};

}  // namespace stage2d
