/*
 * Pairs a script function with a reference-counted timer, built in two steps so that a failed
 * allocation is reported by result instead of thrown.
 */
#include "core/base/SchedulerScriptHandlerEntry.h"

#include "core/base/Timer.h"
#include "foundation/base/AutoreleasedOrNull.h"

#include <new>

namespace stage2d {

SchedulerScriptHandlerEntry::SchedulerScriptHandlerEntry(int handler) : ScriptHandlerEntry(handler) {}

SchedulerScriptHandlerEntry* SchedulerScriptHandlerEntry::create(int handler, float interval, bool paused) {
    auto* entry = new (std::nothrow) SchedulerScriptHandlerEntry(handler);
    return autoreleasedOrNull(entry, entry && entry->init(interval, paused));
}

bool SchedulerScriptHandlerEntry::init(float interval, bool paused) {
    _timer = new (std::nothrow) TimerScriptHandler();
    if (!_timer) return false;
    // Its repeat count of 0 ends each update after one firing: at interval 0.5, a dt of 2 fires
    // once and leaves 1.5 elapsed.
    _timer->initWithScriptHandler(_handler, interval);
    _paused = paused;
    return true;
}

// The timer goes first; the base then hands the script function back.
SchedulerScriptHandlerEntry::~SchedulerScriptHandlerEntry() {
    // Null when init could not allocate the timer.
    if (_timer) _timer->release();
}

}  // namespace stage2d
