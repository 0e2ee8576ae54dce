#pragma once

#include <cstdint>

namespace stage2d {

// How many repetitions one update of an action tree may run. A repetition
// of an action that takes no time (or an action sped up, stepped with a huge
// delta, or whose inner delay was shortened after the repeat was made) costs
// no time, so the counts of nested repeats multiply: two levels of 65,536 are
// 2^32 repetitions in one update. The budget is shared by the whole tree that
// one outermost step or update reaches, however the repeats nest; a repeat
// that finds it spent stops where it is and leaves the rest for later
// updates, and the composites above it keep that work (they do not end, move
// past it or run it again from the start).
//
// Inline: every step of an interval action opens an update, and every leaf a
// sequence updates is asked whether it left work waiting.
//
// Main thread only, like the actions.
class RepetitionBudget {
public:
    static constexpr unsigned int kRepetitionsPerUpdate = 1u << 16;

    // The budget of each update (kRepetitionsPerUpdate unless changed): tests
    // lower it to make work wait with a few repetitions.
    static unsigned int repetitionsPerUpdate() { return _perUpdate; }
    static void setRepetitionsPerUpdate(unsigned int count) { _perUpdate = count; }

    // Opens an update when none is open: the step or update that a caller
    // outside the tree made. The ones it reaches inside share its budget.
    class Update {
    public:
        Update() {
            if (_openUpdates++ == 0) _left = _perUpdate;
        }
        ~Update() { --_openUpdates; }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;
    };

    // One repetition: false when the update's budget is spent, and the
    // repetition has to wait for a later update. (A repeat opens an update
    // itself, so there always is one here.)
    static bool take() {
        if (_left == 0) {
            ++_refusals;
            return false;
        }
        --_left;
        return true;
    }
    // Grows at every refused repetition: an action that reads it before and
    // after a call to a child knows whether anything in there had to wait.
    static uint64_t refusals() { return _refusals; }

private:
    static inline unsigned int _perUpdate = kRepetitionsPerUpdate;
    static inline unsigned int _openUpdates = 0;
    static inline unsigned int _left = 0;
    static inline uint64_t _refusals = 0;
};

}  // namespace stage2d
