#pragma once

#include <lua.hpp>

namespace stage2d::luaproc {

// Values cross between states while the other state's owner is blocked; its
// collector must not run (and call finalisers) on this thread meanwhile.
class CollectorPause {
public:
    explicit CollectorPause(lua_State* L) : L_(L), wasRunning_(lua_gc(L, LUA_GCISRUNNING, 0) != 0) {
        if (wasRunning_) lua_gc(L_, LUA_GCSTOP, 0);
    }
    ~CollectorPause() {
        if (wasRunning_) lua_gc(L_, LUA_GCRESTART, 0);
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

private:
    lua_State* L_;
    bool wasRunning_;
};

}  // namespace stage2d::luaproc
