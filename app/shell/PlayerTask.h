#pragma once

#include <memory>
#include <string>

#include "foundation/base/Ref.h"

namespace stage2d::player {

class TaskRunner;

// A named auxiliary program of the player: idle (0) → running (1) →
// completed (2). Its end raises a custom event named after the task, once.
class PlayerTask : public Ref {
public:
    static constexpr int STATE_IDLE = 0;
    static constexpr int STATE_RUNNING = 1;
    static constexpr int STATE_COMPLETED = 2;

    ~PlayerTask() override = default;

    std::string getName() const { return _name; }
    std::string getExecutablePath() const { return _executablePath; }
    std::string getArguments() const { return _arguments; }
    std::string getOutput() const { return _output; }
    int getState() const { return _state; }
    bool isIdle() const { return _state == STATE_IDLE; }
    bool isRunning() const { return _state == STATE_RUNNING; }
    bool isCompleted() const { return _state == STATE_COMPLETED; }
    float getLifetime() const { return _lifetime; }
    int getResultCode() const { return _resultCode; }

    virtual bool run() = 0;
    virtual void stop() = 0;
    virtual void runInTerminal() = 0;

protected:
    PlayerTask(const std::string& name, const std::string& executablePath, const std::string& arguments)
        : _name(name), _executablePath(executablePath), _arguments(arguments) {}

    std::string _name;
    std::string _executablePath;
    std::string _arguments;
    std::string _output;
    float _lifetime = 0;
    int _state = STATE_IDLE;
    int _resultCode = 0;
};

// The desktop task: the program runs on a runner thread (TaskRunner); the
// director's scheduler calls update() every frame while it runs, and the
// first frame that sees the runner done completes the task. A program that
// cannot be started completes with 127; one ended by a signal with 128 + the
// signal; one stopped while it runs with 0. Main thread only.
class PlayerTaskLinux : public PlayerTask {
public:
    // Autoreleased.
    static PlayerTaskLinux* create(const std::string& name, const std::string& executablePath,
                                   const std::string& arguments);
    ~PlayerTaskLinux() override;

    // False when the task is not idle.
    bool run() override;
    // Interrupts a running program and completes the task now (result 0, no
    // output), without waiting for the program's end.
    void stop() override;
    // The program in a new terminal window ("x-terminal-emulator -e"), not
    // awaited; the task itself does not change. Nothing without a terminal.
    void runInTerminal() override;
    void update(float dt);

private:
    PlayerTaskLinux(const std::string& name, const std::string& executablePath, const std::string& arguments);
    // Completes the task once: unscheduled, state, result, output, event.
    void finish(bool interrupt);

    std::shared_ptr<TaskRunner> _runner;
};

}  // namespace stage2d::player
