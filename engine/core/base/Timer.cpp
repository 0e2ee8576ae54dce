#include "core/base/Timer.h"

#include "core/base/Scheduler.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEvent.h"

namespace stage2d {

Timer::Timer() = default;

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _useDelay = _delay > 0.0f;
    _repeat = repeat;
    _runForever = _repeat == REPEAT_FOREVER;
}

void Timer::update(float dt) {
    if (_elapsed == -1.0f) {
        // The first update only starts the clock.
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    if (_useDelay) {
        if (_elapsed < _delay) return;
        trigger(_delay);
        _elapsed -= _delay;
        _timesExecuted += 1;
        _useDelay = false;
        // A timer removed by its own callback is gone: cancelling it again
        // could remove a new timer filed under the same key.
        if (_aborted) return;
        if (isExhausted()) {
            cancel();
            return;
        }
    }

    // A zero interval fires with whatever time has accumulated.
    const float step = _interval > 0.0f ? _interval : _elapsed;
    while (_elapsed >= step && !_aborted) {
        trigger(step);
        const float backlog = _elapsed;
        _elapsed -= step;
        _timesExecuted += 1;
        if (_aborted) break;
        if (isExhausted()) {
            cancel();
            break;
        }
        if (_elapsed <= 0.0f) break;
        // A step below the precision of a large backlog leaves it unchanged:
        // without this the loop would fire forever and hang the engine thread.
        if (_elapsed == backlog) break;
    }
}

// --- TimerTargetSelector ---------------------------------------------------

TimerTargetSelector::TimerTargetSelector() = default;

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds,
                                           unsigned int repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float dt) {
    if (!_target || !_selector) return;
    // The selector may drop every other reference to its target.
    ScopedRetain keep(_target);
    (_target->*_selector)(dt);
}

void TimerTargetSelector::cancel() {
    if (_scheduler) _scheduler->unschedule(_selector, _target);
}

// --- TimerTargetCallback ---------------------------------------------------

TimerTargetCallback::TimerTargetCallback() = default;

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const ccSchedulerFunc& callback, void* target,
                                           const std::string& key, float seconds, unsigned int repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _callback = callback;
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt) {
    if (_callback) _callback(dt);
}

void TimerTargetCallback::cancel() {
    if (_scheduler) _scheduler->unschedule(_key, _target);
}

// --- TimerScriptHandler ----------------------------------------------------

TimerScriptHandler::TimerScriptHandler() = default;

bool TimerScriptHandler::initWithScriptHandler(int handler, float seconds) {
    _scriptHandler = handler;
    setupTimerWithInterval(seconds, 0, 0.0f);
    return true;
}

void TimerScriptHandler::trigger(float dt) {
    if (_scriptHandler == 0) return;
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (!engine) return;
    ScheduleEventData data(_scriptHandler, dt);
    ScriptEvent event(ScriptEventKind::SCHEDULE, &data);
    engine->sendEvent(&event);
}

}  // namespace stage2d
