#pragma once

#include "core/base/Timer.h"
#include "foundation/base/Ref.h"
#include "foundation/base/ScopedRetain.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace stage2d {

class SchedulerScriptHandlerEntry;

// The lowest per-frame priority; the action manager runs there, and the
// operations that remove or pause everything use it as their bound.
constexpr int SYSTEM_PRIORITY = INT_MIN;

// The engine thread's time service. Once per frame, `update` runs, in this
// order: per-frame updates (one per target, by priority, ties in registration
// order), keyed and selector timers (any number per target), script timers,
// and last the work queued for the engine thread (EngineThreadQueue.h, the one
// way in). Targets are opaque: the
// scheduler never retains them, so owners unschedule before they die.
//
// Callbacks may schedule and unschedule freely while a tick runs: removed
// per-frame entries are only unlinked and freed at the end of the timer phase,
// and a timer removed during its own run lives until that run returns.
//
// Engine thread only, except performFunctionInEngineThread and
// removeAllFunctionsToBePerformedInEngineThread.
class Scheduler : public Ref {
public:
    Scheduler();
    // Removes everything, then drops the queued functions without running them.
    ~Scheduler() override;

    // Multiplies the dt of every tick (unless exactly 1). NaN and infinities
    // are refused with a log line and the scale stays: one such dt would make
    // every timer's elapsed time NaN, and no timer would ever fire again.
    void setTimeScale(float timeScale);
    float getTimeScale() const { return _timeScale; }

    // One tick.
    void update(float dt);

    // Adds a keyed timer; for a key the target already has, only the interval
    // changes (the timer is not restarted). The paused flag counts only for
    // the target's first timer.
    void schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused, const std::string& key);
    // The same for a member function of a Ref target.
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay, bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);

    // The target's per-frame update. Registering again with the same priority
    // changes nothing; another priority replaces the entry.
    void schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused);
    // schedulePerFrame with the target's own update(float). A reference-counted
    // target is held while its update runs: the update (a script's, say) may
    // drop every other reference to it.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused) {
        schedulePerFrame(
            [target](float dt) {
                if constexpr (std::is_base_of_v<Ref, T>) {
                    ScopedRetain keep(target);
                    target->update(dt);
                } else {
                    target->update(dt);
                }
            },
            target, priority, paused);
    }

    void unschedule(const std::string& key, void* target);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    void unscheduleUpdate(void* target);
    // All timers of the target, then its per-frame update.
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    // Every timer and script timer, and the per-frame updates whose priority is
    // at least minPriority.
    void unscheduleAllWithMinPriority(int minPriority);

    bool isScheduled(const std::string& key, void* target);
    bool isScheduled(SEL_SCHEDULE selector, Ref* target);

    // Pausing stops both the target's timers and its per-frame update.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target);
    std::set<void*> pauseAllTargets();
    std::set<void*> pauseAllTargetsWithMinPriority(int minPriority);
    void resumeTargets(const std::set<void*>& targetsToResume);

    // A script function called every `interval` seconds (at most once per
    // tick); returns the entry id for unscheduleScriptEntry.
    unsigned int scheduleScriptFunc(int handler, float interval, bool paused);
    // Marks the entry; it goes at the next tick.
    void unscheduleScriptEntry(unsigned int scheduleScriptEntryID);

    // Any thread: the function runs at the end of this scheduler's next
    // tick, after everything else, in the order of queuing (with the work the
    // engine-thread queue puts here while it is open on this scheduler). The
    // caller keeps the scheduler alive; a worker, which keeps no scheduler of
    // its own, posts through EngineThreadQueue.h instead.
    void performFunctionInEngineThread(std::function<void()> function);
    // Any thread: drops the queued functions without running them.
    void removeAllFunctionsToBePerformedInEngineThread();
    // Any thread: how many functions wait for the next tick (for callers that
    // must know a worker's result has been queued, such as tests).
    std::size_t pendingEngineThreadFunctionCount() const {
        return _functionsToPerformCount.load(std::memory_order_acquire);
    }

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

private:
    struct UpdateEntry;
    struct UpdateHashEntry;
    struct TimerEntry;

    void appendIn(UpdateEntry** list, const ccSchedulerFunc& callback, void* target, bool paused);
    void priorityIn(UpdateEntry** list, const ccSchedulerFunc& callback, void* target, int priority, bool paused);
    void addUpdateHashEntry(UpdateEntry** list, UpdateEntry* entry);
    TimerEntry* findOrAddTimerEntry(void* target, bool paused);
    void removeTimerAt(TimerEntry* element, long index);
    void removeTimerEntry(TimerEntry* element);
    void salvageOrRemove(TimerEntry* element);
    // Deletes the per-frame entries removed while the lists were being walked.
    void freeRemovedUpdates();

    float _timeScale = 1.0f;

    UpdateEntry* _updatesNegList = nullptr;
    UpdateEntry* _updates0List = nullptr;
    UpdateEntry* _updatesPosList = nullptr;
    UpdateHashEntry* _hashForUpdates = nullptr;
    std::vector<UpdateEntry*> _updateDeleteVector;

    TimerEntry* _hashForTimers = nullptr;
    TimerEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;
    bool _ticking = false;  // update() is running (a nested tick is refused)

    // Retained, in scheduling order, which is also the order of their ids:
    // finding an id is a binary search over this compact array, so a timer
    // unscheduling itself costs the same however many timers run.
    struct ScriptTimerSlot {
        SchedulerScriptHandlerEntry* entry;
        unsigned int id;
        bool unscheduled;
    };
    std::vector<ScriptTimerSlot> _scriptTimers;
    // Slots unscheduled but still in the list; swept once per tick.
    std::size_t _scriptTimersUnscheduled = 0;
    void sweepUnscheduledScriptEntries();

    // The engine-thread queue (EngineThreadQueue.cpp) appends here and takes
    // the loop's controls out between two passes of the loop.
    friend class EngineThreadQueueAccess;
    void appendFunction(std::function<void()> function, bool control);
    // The first control function (only when it is the very first one with
    // `frontOnly`), taken out of the queue; empty when there is none.
    std::function<void()> takeControlFunction(bool frontOnly);

    struct QueuedFunction {
        std::function<void()> function;
        bool control;  // heard between two passes of the loop too
    };
    std::mutex _performMutex;
    std::vector<QueuedFunction> _functionsToPerform;
    // Lets a tick skip the lock when nothing was queued.
    std::atomic<std::size_t> _functionsToPerformCount{0};
};

}  // namespace stage2d
