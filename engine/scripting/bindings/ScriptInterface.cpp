#include "scripting/bindings/ScriptInterface.h"

#include "lua_stage2d_auto.h"
#include "scripting/bindings/manual/register_cc_manual_bindings.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d {

// The order is fixed: each hand-written group runs after the group whose
// classes it extends. Groups of other parts of the engine take their place in
// this sequence as they are built (the GL layer after module "cc"; the
// utilities, math functions, "ccexp" hand-written functions, deprecated names
// and handler registry after the ones below).
void registerScriptInterface(lua_State* L) {
  const int top = lua_gettop(L);
  tolua_open(L);
  toluafix_open(L);
  register_cc_module(L);
  register_cc_manual_bindings(L);
  register_ccexp_module(L);
  lua_settop(L, top);
}

}  // namespace stage2d

// The network layer for scripts takes its place after the simple audio engine.
void register_optional_modules(lua_State* L) {
  const int top = lua_gettop(L);
  register_simple_audio_module(L);
  register_ccui_module(L);
  register_extension_module(L);
  register_spine_module(L);
  register_audio_engine_module(L);
  lua_settop(L, top);
}
