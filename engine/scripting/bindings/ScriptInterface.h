#pragma once

struct lua_State;

namespace stage2d {

// Opens the binding runtime and its object tables in a script state and
// registers the engine's script modules ("cc"). The engine's script stack and
// the headless runner share it; call it once per state, before any script runs.
void registerScriptInterface(lua_State* L);

}  // namespace stage2d
