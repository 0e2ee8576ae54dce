#pragma once
// Keeps Lua's collector from stepping while engine code works on the script
// state outside a protected call.
//
// A collector step runs pending finalizers, and Lua 5.3 raises a finalizer's
// error where the step was taken: at any push that allocates or checks the
// collector (a string, a table, a proxy). Raised from engine code that pushes
// a callback's values, makes or clears a proxy, or removes a handler, the
// error would unwind through that code as a long jump: it skips destructors
// and leaves what the code was changing half done (a child half removed, a
// reference held for ever), or, outside any protected call, ends the program
// in Lua's panic handler. Paused, such code takes no step; the collector
// resumes when the pause ends, and its next step runs where Lua code runs,
// where a finalizer's error is an ordinary script error.
//
// A paused stretch must not raise: it pushes and reads only. Pauses nest; the
// one that stopped the collector restarts it, and a collector a script
// stopped stays stopped. A protected call made while a pause holds lifts it
// for the call (CollectorLift), so the called code collects as usual.
//
// Only the thread that works on the state at the time: the engine's main
// thread, or a script-process worker moving values into a state whose owner
// is blocked meanwhile (the process library pauses both states of a move).

#include <lua.hpp>

namespace stage2d {

namespace collector_detail {

struct Owner {
    lua_State* state = nullptr;    // the state the innermost stopping pause stopped
    bool stoppedByScript = false;  // a lifted call stopped it: its owner leaves it so
};
inline thread_local Owner t_owner{};

}  // namespace collector_detail

class CollectorPause {
public:
    explicit CollectorPause(lua_State* L) : _state(L), _stopped(L != nullptr && lua_gc(L, LUA_GCISRUNNING, 0) != 0) {
        if (!_stopped) return;
        lua_gc(_state, LUA_GCSTOP, 0);
        _previous = collector_detail::t_owner;
        collector_detail::t_owner = {_state, false};
    }
    ~CollectorPause() {
        if (!_stopped) return;
        const bool leaveStopped = collector_detail::t_owner.stoppedByScript;
        collector_detail::t_owner = _previous;
        if (!leaveStopped) lua_gc(_state, LUA_GCRESTART, 0);
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

private:
    lua_State* _state;
    bool _stopped;
    collector_detail::Owner _previous{};
};

// Lets a protected call collect while a pause of the engine holds: restarts
// the collector for the call and stops it again afterwards (unless the called
// script stopped it itself, which then stays so).
class CollectorLift {
public:
    explicit CollectorLift(lua_State* L)
        : _state(L),
          _lifted(collector_detail::t_owner.state == L && !collector_detail::t_owner.stoppedByScript &&
                  lua_gc(L, LUA_GCISRUNNING, 0) == 0) {
        if (_lifted) lua_gc(_state, LUA_GCRESTART, 0);
    }
    ~CollectorLift() {
        if (!_lifted) return;
        if (lua_gc(_state, LUA_GCISRUNNING, 0) != 0)
            lua_gc(_state, LUA_GCSTOP, 0);
        else
            collector_detail::t_owner.stoppedByScript = true;
    }
    CollectorLift(const CollectorLift&) = delete;
    CollectorLift& operator=(const CollectorLift&) = delete;

private:
    lua_State* _state;
    bool _lifted;
};

}  // namespace stage2d
