#pragma once

#include "foundation/base/Ref.h"

#include <functional>
#include <string>

namespace stage2d {

class Scheduler;

// A repeat count that never runs out (one less than the largest unsigned).
constexpr unsigned int REPEAT_FOREVER = 0xFFFFFFFEu;

using ccSchedulerFunc = std::function<void(float)>;
using SEL_SCHEDULE = void (Ref::*)(float);

// A repeating countdown. It starts on its first update (without firing), then
// fires once per interval of accumulated time (every update for a zero
// interval), after an optional first delay, repeat + 1 times in all unless it
// runs forever. A long update fires it several times.
class Timer : public Ref {
public:
    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }

    // Set when the timer is removed while it runs, so that it stops firing.
    bool isAborted() const { return _aborted; }
    void setAborted() { _aborted = true; }

    void update(float dt);

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

protected:
    Timer();

    bool isExhausted() const { return !_runForever && _timesExecuted > _repeat; }

    Scheduler* _scheduler = nullptr;  // not retained
    float _elapsed = -1.0f;           // -1: not started
    bool _runForever = false;
    bool _useDelay = false;
    unsigned int _timesExecuted = 0;
    unsigned int _repeat = 0;  // fires repeat + 1 times
    float _delay = 0.0f;
    float _interval = 0.0f;
    bool _aborted = false;
};

// Calls a member function of a Ref target (not retained).
class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector();

    bool initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds, unsigned int repeat,
                          float delay);

    SEL_SCHEDULE getSelector() const { return _selector; }

    void trigger(float dt) override;
    // Removes this timer from its scheduler.
    void cancel() override;

private:
    Ref* _target = nullptr;
    SEL_SCHEDULE _selector = nullptr;
};

// Calls a callable, filed under a key for an opaque target (not retained).
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback();

    bool initWithCallback(Scheduler* scheduler, const ccSchedulerFunc& callback, void* target, const std::string& key,
                          float seconds, unsigned int repeat, float delay);

    const ccSchedulerFunc& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }

    void trigger(float dt) override;
    // Removes this timer from its scheduler.
    void cancel() override;

private:
    void* _target = nullptr;
    ccSchedulerFunc _callback;
    std::string _key;
};

// Sends a schedule event for a script function to the script engine.
class TimerScriptHandler : public Timer {
public:
    TimerScriptHandler();

    // Fires once per interval at most once per update, forever.
    bool initWithScriptHandler(int handler, float seconds);
    int getScriptHandler() const { return _scriptHandler; }

    void trigger(float dt) override;
    // A script timer stops only when its entry is unscheduled.
    void cancel() override {}

private:
    int _scriptHandler = 0;
};

}  // namespace stage2d
