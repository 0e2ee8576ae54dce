// The script class "ScriptHandlerMgr": scripts register handlers of any type
// for any engine object (the extension controls' event handlers use it).

#include "foundation/base/NumberConversions.h"
#include "foundation/base/Ref.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d {

namespace {

// One name serves as the script global, the registered type and the receiver check, so the three
// cannot drift apart.
constexpr const char* kClass = "ScriptHandlerMgr";

// Called with a colon on the class, so argument 1 must be the class table and nothing may follow
// it. The registry is made on first use.
int getInstance(lua_State* L) {
    tolua_Error err;
    if (!tolua_isusertable(L, 1, kClass, 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'getInstance'.", &err);
        // tolua_error raises a Lua error and does not come back, so this return is never reached.
        return 0;
    }
    tolua_pushusertype(L, ScriptHandlerMgr::getInstance(), kClass);
    return 1;
}

// The registry of argument 1 and the engine object of argument 2 (null for
// nil); raises the binding's errors.
bool receiverAndObject(lua_State* L, const char* invalid, ScriptHandlerMgr** self, Ref** object) {
    *self = static_cast<ScriptHandlerMgr*>(tolua_tousertype(L, 1, nullptr));
    // tolua's user type check lets nil through, so this test is what stops a nil receiver.
    if (*self == nullptr) {
        // Without a leading '#' the text is raised as it stands, so no error record is needed.
        tolua_error(L, invalid, nullptr);
        return false;
    }
    *object = proxyPointerAs<Ref>(tolua_tousertype(L, 2, nullptr));
    return true;
}

// Arguments are the registry, the object, the function and the type number.
int registerScriptHandler(lua_State* L) {
    tolua_Error err;
    if (!tolua_isusertype(L, 1, kClass, 0, &err) || !tolua_isusertype(L, 2, "cc.Ref", 0, &err) ||
        !toluafix_isfunction(L, 3, "LUA_FUNCTION", 0, &err) || !tolua_isnumber(L, 4, 0, &err) ||
        !tolua_isnoobj(L, 5, &err)) {
        tolua_error(L, "#ferror in function 'registerScriptHandler'.", &err);
        return 0;
    }
    ScriptHandlerMgr* self = nullptr;
    Ref* object = nullptr;
    if (!receiverAndObject(L,
                           "invalid 'scriptHanlderMgr' in function "
                           "'tolua_Stage2d_ScriptHandlerMgr_registerScriptHandler00'\n",
                           &self, &object))
        return 0;
    // The number is not checked against the enum. The registry only compares types, so numbers
    // handed out by addCustomHandler work here too.
    const int type = stage2d::truncateToInt32(tolua_tonumber(L, 4, 0));
    if (object == nullptr) return 1;  // nothing to hold the function: no id is made
    // The id is made only once an object is there to hold it, because an id the registry never
    // stored would not be released by it. From addObjectHandler on, replacing or removing the
    // handler releases the id.
    const int handler = toluafix_ref_function(L, 3, 0);
    self->addObjectHandler(object, handler, static_cast<ScriptHandlerMgr::HandlerType>(type));
    return 1;
}

// The handler is found by object and type, so the script need not keep the function. A nil object
// or a type with no handler changes nothing.
int unregisterScriptHandler(lua_State* L) {
    tolua_Error err;
    if (!tolua_isusertype(L, 1, kClass, 0, &err) || !tolua_isusertype(L, 2, "cc.Ref", 0, &err) ||
        !tolua_isnumber(L, 3, 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'unregisterScriptHandler'.", &err);
        return 0;
    }
    ScriptHandlerMgr* self = nullptr;
    Ref* object = nullptr;
    if (!receiverAndObject(L,
                           "invalid 'scriptHanlderMgr' in function "
                           "'tolua_Stage2d_ScriptHandlerMgr_unregisterScriptHandler00'\n",
                           &self, &object))
        return 0;
    self->removeObjectHandler(
        object, static_cast<ScriptHandlerMgr::HandlerType>(stage2d::truncateToInt32(tolua_tonumber(L, 3, 0))));
    return 1;
}

int removeObjectAllHandlers(lua_State* L) {
    tolua_Error err;
    if (!tolua_isusertype(L, 1, kClass, 0, &err) || !tolua_isusertype(L, 2, "cc.Ref", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'removeObjectAllHandlers'.", &err);
        return 0;
    }
    ScriptHandlerMgr* self = nullptr;
    Ref* object = nullptr;
    if (!receiverAndObject(L,
                           "invalid 'scriptHanlderMgr' in function "
                           "'tolua_Stage2d_ScriptHandlerMgr_removeObjectAllHandlers00'\n",
                           &self, &object))
        return 0;
    // A nil object arrives here as null, which the registry ignores.
    self->removeObjectAllHandlers(object);
    return 1;
}

}  // namespace

int register_script_handler_mgr(lua_State* L) {
    // The types are registered before tolua_cclass, which looks up their metatables.
    // ScheduleHandlerDelegate gets a type only, with no class table or functions.
    tolua_open(L);
    tolua_usertype(L, "ScheduleHandlerDelegate");
    tolua_usertype(L, kClass);
    tolua_module(L, nullptr, 0);
    // The outer pair of begin and end opens the global table and the inner one the class table, so
    // the functions land in ScriptHandlerMgr. Each begin leaves a table on the stack that its end
    // takes off.
    tolua_beginmodule(L, nullptr);
    // No base class and no collector: a script's proxy does not own the registry, which
    // destroyInstance deletes.
    tolua_cclass(L, kClass, kClass, "", nullptr);
    tolua_beginmodule(L, kClass);
    tolua_function(L, "getInstance", getInstance);
    tolua_function(L, "registerScriptHandler", registerScriptHandler);
    tolua_function(L, "unregisterScriptHandler", unregisterScriptHandler);
    tolua_function(L, "removeObjectAllHandlers", removeObjectAllHandlers);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}

}  // namespace stage2d
