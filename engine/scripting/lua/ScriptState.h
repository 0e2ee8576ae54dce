#pragma once

struct lua_State;

namespace stage2d {

// The module search path a new script state starts with. It is pinned (never
// taken from LUA_PATH or the system's defaults) so that a module installed on the
// machine cannot shadow one of the game's own; search paths are added to it.
inline constexpr const char* kPinnedPackagePath = "?.lua";

// A new script state as the engine makes them: every standard library open, the
// compatibility layer installed, `package.path` pinned and `package.cpath`
// empty (native modules are linked in, never loaded from the system), and
// its extra space (lua_getextraspace) cleared, so threads made before the
// binding runtime is opened carry no stray pointer.
// Returns nullptr when the state cannot be allocated.
lua_State* createScriptState();

}  // namespace stage2d
