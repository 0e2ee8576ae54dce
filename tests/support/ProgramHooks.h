#pragma once
// The upward hooks of the engine's lower layers installed as a program
// installs them, through its own installer (app/connections, never hook by
// hook), while the object lives: what a script reaches through them (actions
// through the action manager, the GL layer's matrices from the director, the
// audio engine and request answers on the director's scheduler, fonts through
// its texture cache, hot-update events through its dispatcher) runs as in the
// program. Two kinds, as there are two kinds of program:
//   ProgramHooks hooks;             the player's: made before the director, whose
//                                   construction reads the action runner's factory;
//                                   directorMade() once each director exists;
//   ProgramHooks hooks{scheduler};  the script runner's: the engine-thread queue
//                                   on a scheduler the test ticks itself.
// Header only, for suites that link engine_connections.

#include <optional>

#include "app/connections/EngineConnections.h"

namespace stage2d::test {

class ProgramHooks {
public:
    ProgramHooks() { connectEngineBeforeDirector(); }
    explicit ProgramHooks(Scheduler& ticked) { _runner.emplace(ticked); }
    ~ProgramHooks() {
        if (!_runner) disconnectEngine();
    }
    ProgramHooks(const ProgramHooks&) = delete;
    ProgramHooks& operator=(const ProgramHooks&) = delete;

    // The player's, for each director a test makes: its renderer the active one.
    void directorMade() { connectEngineToDirector(); }

private:
    std::optional<ScriptRunnerConnections> _runner;
};

}  // namespace stage2d::test
