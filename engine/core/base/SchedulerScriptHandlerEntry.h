#pragma once

#include "foundation/script/ScriptHandlerEntry.h"

namespace stage2d {

class TimerScriptHandler;

// A script function run by the scheduler at an interval. It owns its timer;
// the scheduler keeps the entry until it is unscheduled.
class SchedulerScriptHandlerEntry : public ScriptHandlerEntry {
public:
    // Autoreleased; the timer fires every `interval` seconds (at most once
    // per tick) unless the entry is paused.
    static SchedulerScriptHandlerEntry* create(int handler, float interval, bool paused);
    ~SchedulerScriptHandlerEntry() override;

    TimerScriptHandler* getTimer() const { return _timer; }
    bool isPaused() const { return _paused; }
    void markedForDeletion() { _markedForDeletion = true; }
    bool isMarkedForDeletion() const { return _markedForDeletion; }

private:
    explicit SchedulerScriptHandlerEntry(int handler);
    bool init(float interval, bool paused);

    TimerScriptHandler* _timer = nullptr;
    bool _paused = false;
    bool _markedForDeletion = false;
};

}  // namespace stage2d
