/*
 * Runs a named program through a TaskRunner and reports its end as a director event. run starts
 * the runner and schedules update, which polls it each frame. finish is reached from update, stop
 * or the destructor; it unschedules the task, records the result and raises the event. Giving up
 * `_runner` there is what makes completion happen once.
 */
#include "app/shell/PlayerTask.h"

#include "app/shell/TaskRunner.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "platform/desktop/DetachedProcess.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d::player {

PlayerTaskLinux* PlayerTaskLinux::create(const std::string& name, const std::string& executablePath,
                                         const std::string& arguments) {
    auto* task = new PlayerTaskLinux(name, executablePath, arguments);
    task->autorelease();
    return task;
}

PlayerTaskLinux::PlayerTaskLinux(const std::string& name, const std::string& executablePath,
                                 const std::string& arguments)
    : PlayerTask(name, executablePath, arguments), _runner(std::make_shared<TaskRunner>()) {}

// A task that goes while its program runs interrupts it and raises its event.
PlayerTaskLinux::~PlayerTaskLinux() { finish(true); }

bool PlayerTaskLinux::run() {
    if (!isIdle()) return false;
    _runner->start(_executablePath, splitTaskArguments(_arguments));
    _state = STATE_RUNNING;
    // Without a director no frame polls the runner, so the task stays running until stop, the
    // destructor or a direct call of update. The callback captures a bare `this`, which is why
    // finish must unschedule it before the object goes.
    if (Director::hasInstance())
        Director::getInstance()->getScheduler()->schedulePerFrame([this](float dt) { update(dt); }, this, 0, false);
    return true;
}

void PlayerTaskLinux::stop() { finish(true); }

void PlayerTaskLinux::update(float dt) {
    // The lifetime is the sum of the frame times, including the frame that notices the end.
    _lifetime += dt;
    if (_runner && _runner->isRunning()) return;
    finish(false);
}

void PlayerTaskLinux::finish(bool interrupt) {
    // A null runner means the task has completed, so the destructor of a finished task raises no
    // second event.
    if (!_runner) return;
    if (Director::hasInstance()) Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    _state = STATE_COMPLETED;
    // Moved out before the event is raised: a listener that calls stop on this task returns at the
    // check above.
    std::shared_ptr<TaskRunner> runner = std::move(_runner);
    if (runner->isRunning()) {
        // Never awaited here: a program still running leaves result 0 and no
        // output, and its runner ends and reaps it on its own.
        if (interrupt) runner->interrupt();
        _resultCode = 0;
    } else {
        _resultCode = runner->exitCode();
        _output += runner->output();
    }
    // Raised last, so listeners read the final state, result and output.
    if (Director::hasInstance()) Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(_name);
}

void PlayerTaskLinux::runInTerminal() {
    if (!isProgramOnPath("x-terminal-emulator")) {
        log("PlayerTask: no terminal to run %s in", _executablePath.c_str());
        return;
    }
    std::vector<std::string> argv{"x-terminal-emulator", "-e", _executablePath};
    for (const std::string& argument : splitTaskArguments(_arguments)) argv.push_back(argument);
    spawnDetached(argv);
}

}  // namespace stage2d::player
