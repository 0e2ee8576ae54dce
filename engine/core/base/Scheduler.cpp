#include "core/base/Scheduler.h"

#include "core/base/EngineThreadQueue.h"
#include "core/base/SchedulerScriptHandlerEntry.h"
#include "foundation/base/Log.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ccArray.h"

#include <uthash.h>
#include <utlist.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace stage2d {

// One target's per-frame update, linked into the list of its priority's sign.
struct Scheduler::UpdateEntry {
    UpdateEntry* prev = nullptr;
    UpdateEntry* next = nullptr;
    ccSchedulerFunc callback;
    void* target = nullptr;
    int priority = 0;
    bool paused = false;
    bool markedForDeletion = false;
};

// target -> its update entry and the list that holds it.
struct Scheduler::UpdateHashEntry {
    UpdateEntry** list = nullptr;
    UpdateEntry* entry = nullptr;
    void* target = nullptr;
    UT_hash_handle hh;
};

// target -> its timers. Iterated in insertion order.
struct Scheduler::TimerEntry {
    ccArray* timers = nullptr;
    void* target = nullptr;
    int timerIndex = 0;
    Timer* currentTimer = nullptr;
    // The scheduler holds an extra reference to the current timer because it
    // was removed during its own run. Kept apart from the timer's aborted
    // flag, which scripts can also set.
    bool currentTimerSalvaged = false;
    bool paused = false;
    UT_hash_handle hh;
};

namespace {
constexpr long kTimersCapacity = 10;
constexpr std::size_t kScriptEntriesReserve = 20;
constexpr std::size_t kFunctionsReserve = 30;
}  // namespace

Scheduler::Scheduler() {
    _scriptTimers.reserve(kScriptEntriesReserve);
    _functionsToPerform.reserve(kFunctionsReserve);
}

Scheduler::~Scheduler() {
    unscheduleAll();
    freeRemovedUpdates();
    removeAllFunctionsToBePerformedInEngineThread();
}

// --- timers ---------------------------------------------------------------------

Scheduler::TimerEntry* Scheduler::findOrAddTimerEntry(void* target, bool paused) {
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (!element) {
        element = new TimerEntry();
        element->target = target;
        element->paused = paused;
        HASH_ADD_PTR(_hashForTimers, target, element);
    }
    return element;
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    TimerEntry* element = findOrAddTimerEntry(target, paused);
    if (!element->timers) {
        element->timers = ccArrayNew(kTimersCapacity);
    } else {
        for (long i = 0; i < element->timers->num; ++i) {
            auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers->arr[i]);
            if (timer && key == timer->getKey()) {
                timer->setInterval(interval);
                return;
            }
        }
        ccArrayEnsureExtraCapacity(element->timers, 1);
    }

    auto* timer = new (std::nothrow) TimerTargetCallback();
    if (!timer) return;
    timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
    ccArrayAppendObject(element->timers, timer);
    timer->release();  // the array is its only owner
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(callback, target, interval, REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                         bool paused) {
    TimerEntry* element = findOrAddTimerEntry(target, paused);
    if (!element->timers) {
        element->timers = ccArrayNew(kTimersCapacity);
    } else {
        for (long i = 0; i < element->timers->num; ++i) {
            auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers->arr[i]);
            if (timer && selector == timer->getSelector()) {
                timer->setInterval(interval);
                return;
            }
        }
        ccArrayEnsureExtraCapacity(element->timers, 1);
    }

    auto* timer = new (std::nothrow) TimerTargetSelector();
    if (!timer) return;
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    ccArrayAppendObject(element->timers, timer);
    timer->release();
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
    schedule(selector, target, interval, REPEAT_FOREVER, 0.0f, paused);
}

void Scheduler::removeTimerEntry(TimerEntry* element) {
    ccArrayFree(element->timers);
    HASH_DEL(_hashForTimers, element);
    delete element;
}

// An entry whose timers run right now stays until the end of its step.
void Scheduler::salvageOrRemove(TimerEntry* element) {
    if (_currentTarget == element)
        _currentTargetSalvaged = true;
    else
        removeTimerEntry(element);
}

void Scheduler::removeTimerAt(TimerEntry* element, long index) {
    auto* timer = static_cast<Timer*>(element->timers->arr[index]);
    if (timer == element->currentTimer && !element->currentTimerSalvaged) {
        // Keeps it alive until its own update returns; the tick releases it.
        timer->retain();
        element->currentTimerSalvaged = true;
    }
    timer->setAborted();
    ccArrayRemoveObjectAtIndex(element->timers, index, true);
    if (element->timerIndex >= index) element->timerIndex--;
    if (element->timers->num == 0) salvageOrRemove(element);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (!target || key.empty()) return;
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (!element || !element->timers) return;
    for (long i = 0; i < element->timers->num; ++i) {
        auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers->arr[i]);
        if (timer && key == timer->getKey()) {
            removeTimerAt(element, i);
            return;
        }
    }
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target) {
    if (!target || !selector) return;
    void* key = target;
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &key, element);
    if (!element || !element->timers) return;
    for (long i = 0; i < element->timers->num; ++i) {
        auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers->arr[i]);
        if (timer && selector == timer->getSelector()) {
            removeTimerAt(element, i);
            return;
        }
    }
}

bool Scheduler::isScheduled(const std::string& key, void* target) {
    if (!target || key.empty()) return false;
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (!element || !element->timers) return false;
    for (long i = 0; i < element->timers->num; ++i) {
        auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers->arr[i]);
        if (timer && key == timer->getKey()) return true;
    }
    return false;
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, Ref* target) {
    if (!target || !selector) return false;
    void* key = target;
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &key, element);
    if (!element || !element->timers) return false;
    for (long i = 0; i < element->timers->num; ++i) {
        auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers->arr[i]);
        if (timer && selector == timer->getSelector()) return true;
    }
    return false;
}

// --- per-frame updates -------------------------------------------------------------

void Scheduler::addUpdateHashEntry(UpdateEntry** list, UpdateEntry* entry) {
    auto* hashElement = new UpdateHashEntry();
    hashElement->list = list;
    hashElement->entry = entry;
    hashElement->target = entry->target;
    HASH_ADD_PTR(_hashForUpdates, target, hashElement);
}

void Scheduler::appendIn(UpdateEntry** list, const ccSchedulerFunc& callback, void* target, bool paused) {
    auto* entry = new UpdateEntry();
    entry->callback = callback;
    entry->target = target;
    entry->paused = paused;
    DL_APPEND(*list, entry);
    addUpdateHashEntry(list, entry);
}

void Scheduler::priorityIn(UpdateEntry** list, const ccSchedulerFunc& callback, void* target, int priority,
                           bool paused) {
    auto* entry = new UpdateEntry();
    entry->callback = callback;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    // Before the first entry of a greater priority: equal ones keep their
    // registration order.
    UpdateEntry* element = nullptr;
    DL_FOREACH(*list, element) {
        if (priority < element->priority) break;
    }
    if (element) {
        DL_PREPEND_ELEM(*list, element, entry);
    } else {
        DL_APPEND(*list, entry);
    }
    addUpdateHashEntry(list, entry);
}

void Scheduler::schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused) {
    UpdateHashEntry* hashElement = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashElement);
    if (hashElement) {
        if (hashElement->entry->priority == priority) return;
        unscheduleUpdate(target);
    }

    if (priority == 0)
        appendIn(&_updates0List, callback, target, paused);
    else if (priority < 0)
        priorityIn(&_updatesNegList, callback, target, priority, paused);
    else
        priorityIn(&_updatesPosList, callback, target, priority, paused);
}

void Scheduler::unscheduleUpdate(void* target) {
    if (!target) return;
    UpdateHashEntry* element = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, element);
    if (!element) return;

    DL_DELETE(*element->list, element->entry);
    if (_updateHashLocked) {
        // A list walk may still hold it as its successor: free it after the tick.
        element->entry->markedForDeletion = true;
        _updateDeleteVector.push_back(element->entry);
    } else {
        delete element->entry;
    }
    HASH_DEL(_hashForUpdates, element);
    delete element;
}

// --- removing and pausing everything ---------------------------------------------

void Scheduler::unscheduleAllForTarget(void* target) {
    if (!target) return;
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element) {
        Timer* current = element->currentTimer;
        if (current && !element->currentTimerSalvaged && ccArrayContainsObject(element->timers, current)) {
            current->retain();
            element->currentTimerSalvaged = true;
        }
        for (long i = 0; i < element->timers->num; ++i) static_cast<Timer*>(element->timers->arr[i])->setAborted();
        ccArrayRemoveAllObjects(element->timers);
        salvageOrRemove(element);
    }
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(SYSTEM_PRIORITY); }

void Scheduler::freeRemovedUpdates() {
    // An entry's callback may hold the last reference on an object whose
    // destructor unschedules more: those wait for the next batch.
    while (!_updateDeleteVector.empty()) {
        std::vector<UpdateEntry*> removed;
        removed.swap(_updateDeleteVector);
        for (UpdateEntry* entry : removed) delete entry;
    }
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
    // The list walks below keep their successor: an entry whose destruction
    // unschedules others is freed after them, as during a tick.
    const bool wasLocked = _updateHashLocked;
    _updateHashLocked = true;
    for (TimerEntry* element = _hashForTimers; element;) {
        auto* next = static_cast<TimerEntry*>(element->hh.next);
        unscheduleAllForTarget(element->target);
        element = next;
    }

    UpdateEntry* entry = nullptr;
    UpdateEntry* tmp = nullptr;
    if (minPriority < 0) {
        DL_FOREACH_SAFE(_updatesNegList, entry, tmp) {
            if (entry->priority >= minPriority) unscheduleUpdate(entry->target);
        }
    }
    if (minPriority <= 0) {
        DL_FOREACH_SAFE(_updates0List, entry, tmp) { unscheduleUpdate(entry->target); }
    }
    DL_FOREACH_SAFE(_updatesPosList, entry, tmp) {
        if (entry->priority >= minPriority) unscheduleUpdate(entry->target);
    }
    _updateHashLocked = wasLocked;
    if (!wasLocked) freeRemovedUpdates();

    // Moved out first: releasing an entry may run code that touches the list.
    std::vector<ScriptTimerSlot> slots;
    slots.swap(_scriptTimers);
    _scriptTimersUnscheduled = 0;
    for (const ScriptTimerSlot& slot : slots) slot.entry->release();
}

void Scheduler::pauseTarget(void* target) {
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element) element->paused = true;
    UpdateHashEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    if (update) update->entry->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element) element->paused = false;
    UpdateHashEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    if (update) update->entry->paused = false;
}

bool Scheduler::isTargetPaused(void* target) {
    TimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element) return element->paused;
    UpdateHashEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    if (update) return update->entry->paused;
    return false;
}

std::set<void*> Scheduler::pauseAllTargets() { return pauseAllTargetsWithMinPriority(SYSTEM_PRIORITY); }

std::set<void*> Scheduler::pauseAllTargetsWithMinPriority(int minPriority) {
    std::set<void*> idsWithSelectors;
    for (TimerEntry* element = _hashForTimers; element; element = static_cast<TimerEntry*>(element->hh.next)) {
        element->paused = true;
        idsWithSelectors.insert(element->target);
    }

    UpdateEntry* entry = nullptr;
    UpdateEntry* tmp = nullptr;
    if (minPriority < 0) {
        DL_FOREACH_SAFE(_updatesNegList, entry, tmp) {
            if (entry->priority >= minPriority) {
                entry->paused = true;
                idsWithSelectors.insert(entry->target);
            }
        }
    }
    if (minPriority <= 0) {
        DL_FOREACH_SAFE(_updates0List, entry, tmp) {
            entry->paused = true;
            idsWithSelectors.insert(entry->target);
        }
    }
    DL_FOREACH_SAFE(_updatesPosList, entry, tmp) {
        if (entry->priority >= minPriority) {
            entry->paused = true;
            idsWithSelectors.insert(entry->target);
        }
    }
    return idsWithSelectors;
}

void Scheduler::resumeTargets(const std::set<void*>& targetsToResume) {
    for (void* target : targetsToResume) resumeTarget(target);
}

// --- script timers ---------------------------------------------------------------

unsigned int Scheduler::scheduleScriptFunc(int handler, float interval, bool paused) {
    SchedulerScriptHandlerEntry* entry = SchedulerScriptHandlerEntry::create(handler, interval, paused);
    if (!entry) return 0;
    entry->retain();
    const auto id = static_cast<unsigned int>(entry->getEntryId());
    _scriptTimers.push_back({entry, id, false});
    return id;
}

void Scheduler::unscheduleScriptEntry(unsigned int scheduleScriptEntryID) {
    auto slot = std::lower_bound(_scriptTimers.begin(), _scriptTimers.end(), scheduleScriptEntryID,
                                 [](const ScriptTimerSlot& candidate, unsigned int id) { return candidate.id < id; });
    if (slot == _scriptTimers.end() || slot->id != scheduleScriptEntryID || slot->unscheduled) return;
    slot->unscheduled = true;
    slot->entry->markedForDeletion();
    ++_scriptTimersUnscheduled;
}

// One pass in order instead of an erase per entry, which made a tick where
// many timers unschedule themselves quadratic.
void Scheduler::sweepUnscheduledScriptEntries() {
    if (_scriptTimersUnscheduled == 0) return;
    std::vector<SchedulerScriptHandlerEntry*> removed;
    removed.reserve(_scriptTimersUnscheduled);
    std::size_t kept = 0;
    for (const ScriptTimerSlot& slot : _scriptTimers) {
        if (slot.unscheduled)
            removed.push_back(slot.entry);
        else
            _scriptTimers[kept++] = slot;
    }
    _scriptTimers.resize(kept);
    _scriptTimersUnscheduled = 0;
    // Released last: releasing an entry may run code that touches the list.
    for (SchedulerScriptHandlerEntry* entry : removed) entry->release();
}

// --- functions from other threads ------------------------------------------------

void Scheduler::performFunctionInEngineThread(std::function<void()> function) {
    if (!function) return;
    appendFunction(std::move(function), false);
}

void Scheduler::appendFunction(std::function<void()> function, bool control) {
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(QueuedFunction{std::move(function), control});
    _functionsToPerformCount.store(_functionsToPerform.size(), std::memory_order_release);
}

std::function<void()> Scheduler::takeControlFunction(bool frontOnly) {
    std::lock_guard<std::mutex> lock(_performMutex);
    const auto end =
        frontOnly && !_functionsToPerform.empty() ? _functionsToPerform.begin() + 1 : _functionsToPerform.end();
    const auto found =
        std::find_if(_functionsToPerform.begin(), end, [](const QueuedFunction& queued) { return queued.control; });
    if (found == end) return {};
    std::function<void()> control = std::move(found->function);
    _functionsToPerform.erase(found);
    _functionsToPerformCount.store(_functionsToPerform.size(), std::memory_order_release);
    return control;
}

void Scheduler::removeAllFunctionsToBePerformedInEngineThread() {
    std::vector<QueuedFunction> dropped;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        dropped.swap(_functionsToPerform);
        _functionsToPerformCount.store(0, std::memory_order_release);
    }
    // Destroyed outside the lock: a captured object's destructor may queue.
}

// --- the tick --------------------------------------------------------------------

void Scheduler::setTimeScale(float timeScale) {
    if (!std::isfinite(timeScale)) {
        log("Scheduler: a time scale of %g is refused; it stays %g", static_cast<double>(timeScale),
            static_cast<double>(_timeScale));
        return;
    }
    _timeScale = timeScale;
}

void Scheduler::update(float dt) {
    // A tick asked for from inside a running one (a script calling update
    // from a callback) would walk again the lists the running tick walks, and
    // free entries and timers it still uses: it is refused.
    if (NestedCallRefusal::refuses(_ticking, "Scheduler::update")) return;
    // A callback may make the director (its last owner) let go of it.
    ScopedRetain keep(this);
    NestedCallRefusal underWay(_ticking);
    _updateHashLocked = true;

    if (_timeScale != 1.0f) dt *= _timeScale;

    // Per-frame updates. The successor is read before each callback, so an
    // entry removed meanwhile is skipped (it is only marked until the end of
    // the tick) and one inserted right after the running entry waits a tick.
    UpdateEntry* entry = nullptr;
    UpdateEntry* tmp = nullptr;
    DL_FOREACH_SAFE(_updatesNegList, entry, tmp) {
        if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
    }
    DL_FOREACH_SAFE(_updates0List, entry, tmp) {
        if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
    }
    DL_FOREACH_SAFE(_updatesPosList, entry, tmp) {
        if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
    }

    // Timers. The timer count and the successor are read afresh at each
    // step, so timers and targets added meanwhile are visited in this tick.
    for (TimerEntry* element = _hashForTimers; element;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;

        if (!element->paused) {
            for (element->timerIndex = 0; element->timerIndex < element->timers->num; ++element->timerIndex) {
                element->currentTimer = static_cast<Timer*>(element->timers->arr[element->timerIndex]);
                element->currentTimer->update(dt);
                // Removed during its own run: give up the reference that kept
                // it alive.
                if (element->currentTimerSalvaged) {
                    element->currentTimerSalvaged = false;
                    element->currentTimer->release();
                }
                element->currentTimer = nullptr;
            }
        }

        auto* next = static_cast<TimerEntry*>(element->hh.next);
        if (_currentTargetSalvaged && element->timers->num == 0) removeTimerEntry(element);
        element = next;
    }

    _updateHashLocked = false;
    freeRemovedUpdates();
    _currentTarget = nullptr;

    // Script timers, last to first; unscheduled ones never run again and
    // leave the list at the end of the pass. A callback may empty the whole
    // list (unscheduleAll): indices past the end are skipped, and each entry
    // is kept alive while its own timer runs.
    for (long i = static_cast<long>(_scriptTimers.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<long>(_scriptTimers.size())) continue;
        if (_scriptTimers[i].unscheduled) continue;
        SchedulerScriptHandlerEntry* scriptEntry = _scriptTimers[i].entry;
        if (!scriptEntry->isPaused()) {
            scriptEntry->retain();
            scriptEntry->getTimer()->update(dt);
            scriptEntry->release();
        }
    }
    sweepUnscheduledScriptEntries();

    // Functions from other threads; they run without the lock, so they may
    // queue more, which then wait for the next tick.
    if (_functionsToPerformCount.load(std::memory_order_acquire) == 0) return;
    std::vector<QueuedFunction> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        functions.swap(_functionsToPerform);
        _functionsToPerform.reserve(kFunctionsReserve);
        _functionsToPerformCount.store(0, std::memory_order_release);
    }
    for (const QueuedFunction& queued : functions) {
        queued.function();
        afterEngineThreadWork();
    }
}

}  // namespace stage2d
