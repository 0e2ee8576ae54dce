#pragma once

struct lua_State;

namespace stage2d {

// Installs the game's native script modules and the shell's globals in the
// main script state, once, after the engine's own bindings and before the
// entry script runs: the game's modules (openNativeModules: luaproc, EloRate,
// Xiangqi, "protobuf.c" and the modules added from above, the platform
// services among them), then package.preload["cjson"], the table `skynet`
// with `time`, and the globals `Settings_getUTF8LocaleString` and `MessageBox`.
// False, with the error logged, when a module failed to open; the stack is
// left as it was either way.
bool register_native_modules(lua_State* L);

}  // namespace stage2d
