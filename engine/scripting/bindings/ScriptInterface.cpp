/*
 * Fills a Lua state with the engine's script interface by calling registration functions one after
 * another. The core set opens the tolua runtime before the groups that build on it, and the
 * optional set expects a state that already has the core. The two share nothing but the state, and
 * both leave its stack as high as they found it.
 */
#include "scripting/bindings/ScriptInterface.h"

#include "lua_stage2d_auto.h"
#include "scripting/bindings/manual/UiBindings.h"
#include "scripting/bindings/manual/register_audio_engine_manual_bindings.h"
#include "scripting/bindings/manual/register_cc_manual_bindings.h"
#include "scripting/bindings/manual/register_cc_utils.h"
#include "scripting/bindings/manual/register_ccexp_manual_bindings.h"
#include "scripting/bindings/manual/register_deprecated_classes.h"
#include "scripting/bindings/manual/register_deprecated_manual_bindings.h"
#include "scripting/bindings/manual/register_extension_manual_bindings.h"
#include "scripting/bindings/manual/register_gl_bindings.h"
#include "scripting/bindings/manual/register_math_functions.h"
#include "scripting/bindings/manual/register_spine_manual_bindings.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/bridge/LuaBridge.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "scripting/network/ScriptNetworkModule.h"

namespace stage2d {

// The order is fixed: each hand-written group runs after the group whose
// classes it extends.
void registerScriptInterface(lua_State* L) {
    const int top = lua_gettop(L);
    tolua_open(L);
    toluafix_open(L);
    register_cc_module(L);
    register_gl_bindings(L);
    register_cc_manual_bindings(L);
    register_cc_utils(L);
    register_math_functions(L);
    register_ccexp_module(L);
    register_ccexp_manual_bindings(L);
    register_glnode_handler_bindings(L);
    LuaObjcBridge::open(L);
    register_deprecated_classes(L);
    register_deprecated_manual_bindings(L);
    register_script_handler_mgr(L);
    // Drops whatever the groups left on the stack, so the caller's values keep their positions.
    lua_settop(L, top);
}

// Only hands the function over: nothing is registered until a stack is created.
void useScriptInterfaceForNewStacks() { setScriptRegistrations(registerScriptInterface); }

}  // namespace stage2d

void register_optional_modules(lua_State* L) {
    const int top = lua_gettop(L);
    register_simple_audio_module(L);
    register_script_network_module(L);
    open_ui_module(L);
    // From here on each module call comes directly before its manual bindings, which add functions
    // to the classes the module has just made.
    register_extension_module(L);
    register_extension_manual_bindings(L);
    register_spine_module(L);
    register_spine_manual_bindings(L);
    register_audio_engine_module(L);
    register_audio_engine_manual_bindings(L);
    lua_settop(L, top);
}
