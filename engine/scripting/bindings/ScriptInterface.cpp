#include "scripting/bindings/ScriptInterface.h"

#include "lua_stage2d_auto.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d {

void registerScriptInterface(lua_State* L) {
  int top = lua_gettop(L);
  tolua_open(L);
  toluafix_open(L);
  register_all_stage2d(L);
  lua_settop(L, top);
}

}  // namespace stage2d
