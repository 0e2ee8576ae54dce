#pragma once

namespace stage2d {

class Scheduler;

// The hooks through which lower layers reach the director, which sits above
// them: the action runner the director makes, the GL layer's matrices, clock
// and capabilities, the renderer's cull view, the texture caches of atlases,
// materials and fonts, font-atlas events, the audio engine's scheduler, the
// hot-update managers' event dispatch and the opening book's message box.
//
// Every hook asks for the director when it is used (never making one), so
// the lower layers fall back to their defaults while none exists. Main thread.
//
// Each kind of program installs the whole set through its own installer
// below, never hook by hook, so no program runs a game with one missing (a
// runner once had no action runner: every action a script ran did nothing).

// --- the player ----------------------------------------------------------------
// Before the director is made: every hook (the director's construction reads
// the action runner's factory).
void connectEngineBeforeDirector();
// Once the director exists: its renderer as the active one, and the console's log relay.
void connectEngineToDirector();
// Before the director goes (or after it was purged): every hook back to its
// default, so no layer keeps a pointer into the dead director.
void disconnectEngine();

// --- the script runner -----------------------------------------------------------
// For its lifetime: every hook, as the player has them (a director a script
// makes is found through them when it asks), and the engine-thread queue open
// on the scheduler the runner ticks itself. Undone, and the queue closed,
// when it goes.
class ScriptRunnerConnections {
public:
    explicit ScriptRunnerConnections(Scheduler& ticked);
    ~ScriptRunnerConnections();
    ScriptRunnerConnections(const ScriptRunnerConnections&) = delete;
    ScriptRunnerConnections& operator=(const ScriptRunnerConnections&) = delete;
};

}  // namespace stage2d
