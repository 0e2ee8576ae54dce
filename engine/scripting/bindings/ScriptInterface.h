#pragma once
// The script interface of a script state: the binding runtime and the
// registration groups, called at fixed points and in a fixed order. Generated
// groups ("register_cc_module", ...) and hand-written ones alternate: a
// hand-written group extends classes that an earlier group made.

struct lua_State;

namespace stage2d {

// Opens the binding runtime and its object tables and runs the core
// registrations in order: module "cc", the hand-written "cc" functions,
// module "ccexp", the deprecated hand-written functions. Call it once per
// state, before any script runs.
void registerScriptInterface(lua_State* L);

// Makes every stack created from now on (LuaStack::create, hence the script
// engine) run registerScriptInterface. Call it before LuaEngine::getInstance.
void useScriptInterfaceForNewStacks();

}  // namespace stage2d

// The optional modules, in order: the simple audio engine, the network layer
// ("cc.XMLHttpRequest" and the socket modules), "ccui", the
// extension classes (registered into "cc"), "sp" and the audio engine. The
// application's start-up calls it right after registerScriptInterface and
// before the game's native modules.
void register_optional_modules(lua_State* L);
