/*
 * Lets scripts create a scene node whose drawing is done by a Lua function. Registration has two
 * stages: the first builds the class inside module "cc", with the drawing primitives beside it and
 * the GL table at global level. The second looks up the class's metatable and adds the
 * draw-handler methods, so it has an effect only after the first. At run time a script's function
 * is kept in the ScriptHandlerMgr registry under the node and one handler kind, not in the node by
 * this code. Each bound method checks its arguments before it touches the node.
 */
#include "scripting/bindings/manual/register_gl_bindings.h"

#include <lua.hpp>

#include <new>
#include <typeinfo>

#include "renderer/gl/GLProgram.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/GLNode.h"
#include "scripting/bindings/manual/internal/GLRegistration.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "scripting/lua/tolua/ClassTablesChanged.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "scripting/lua/tolua/CallHolds.h"

namespace {

using stage2d::ScriptHandlerMgr;

void argumentError(lua_State* L, tolua_Error* err, const char* message) { tolua_error(L, message, err); }

// cc.GLNode:create() and cc.GLNode:new(): a bare node, autoreleased.
int glNodeCreate(lua_State* L) {
    tolua_Error err{};
    // With a colon call, argument 1 is the class table itself, so create is refused when called on
    // an instance or with any extra argument.
    if (!tolua_isusertable(L, 1, "cc.GLNode", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        argumentError(L, &err, "#ferror in function 'create'.");
        return 0;
    }
    auto* node = new (std::nothrow) GLNode();
    // The nothrow form gives null when memory runs out, and the script then receives no value
    // instead of a C++ exception crossing Lua.
    if (!node) return 0;
    node->autorelease();
    object_to_luaval(L, "cc.GLNode", node);
    return 1;
}

// @script cc.GLNode:create cc.GLNode:new
//   cc.GLNode:create() -> cc.GLNode
//   cc.GLNode:new() -> cc.GLNode
//   A node drawn by its script draw handler (registerScriptDrawHandler) with the gl module's functions.
// @script cc.GLNode:setShaderProgram
//   obj:setShaderProgram(program: cc.GLProgram)
int glNodeSetShaderProgram(lua_State* L) {
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, "cc.GLNode", 0, &err) || !tolua_isusertype(L, 2, "cc.GLProgram", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        argumentError(L, &err, "#ferror in function 'setShaderProgram'.");
        return 0;
    }
    // The type checks above let nil through, so a nil receiver has to be refused here, while a nil
    // program is accepted and reaches setGLProgram as null.
    if (lua_isnil(L, 1)) return luaL_error(L, "invalid 'self' in function 'setShaderProgram'");
    stage2d::GLProgram* program = nullptr;
    if (!lua_isnil(L, 2)) program = proxyPointerAs<stage2d::GLProgram>(tolua_tousertype(L, 2, nullptr));
    // Held before the receiver is looked up, so the program stays alive for the rest of this call.
    stage2d::holdForBoundCall(program);
    stage2d::bindings::receiver<GLNode>(L, "cc.GLNode", "setShaderProgram")->setGLProgram(program);
    return 0;
}

// @script cc.GLNode:registerScriptDrawHandler
//   obj:registerScriptDrawHandler(handler: function)
//   calls handler(transform: {16 numbers}, flags: integer)
//   Called when the node is drawn, with its model-view matrix (column-major).
// @script cc.GLNode:unregisterScriptDrawHandler
//   obj:unregisterScriptDrawHandler()
int glNodeRegisterScriptDrawHandler(lua_State* L) {
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, "cc.GLNode", 0, &err) || !toluafix_isfunction(L, 2, "LUA_FUNCTION", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        argumentError(L, &err, "#ferror in function 'registerScriptDrawHandler'.");
        return 0;
    }
    GLNode* node = stage2d::bindings::receiver<GLNode>(L, "cc.GLNode", "registerScriptDrawHandler");
    // The reference is taken only after the checks and the receiver lookup, so a call refused by
    // them leaves no function referenced.
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(node, handler, ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
    return 0;
}

int glNodeUnregisterScriptDrawHandler(lua_State* L) {
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, "cc.GLNode", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        argumentError(L, &err, "#ferror in function 'unregisterScriptDrawHandler'.");
        return 0;
    }
    GLNode* node = stage2d::bindings::receiver<GLNode>(L, "cc.GLNode", "unregisterScriptDrawHandler");
    // The kind must match the one used at registration, since node and kind together find the
    // entry; the function itself is not needed.
    ScriptHandlerMgr::getInstance()->removeObjectHandler(node, ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
    return 0;
}

}  // namespace

namespace stage2d::bindings {

void registerGLNodeClass(lua_State* L) {
    // Scripts never own a GL node (it is reference counted): no collector.
    tolua_cclass(L, "GLNode", "cc.GLNode", "cc.Node", nullptr);
    tolua_beginmodule(L, "GLNode");
    tolua_function(L, "create", glNodeCreate);
    tolua_function(L, "new", glNodeCreate);
    tolua_function(L, "setShaderProgram", glNodeSetShaderProgram);
    tolua_endmodule(L);
    // The key comes from typeid because the text of a type's name differs between compilers.
    luaTypeByTypeInfoName[typeid(GLNode).name()] = "cc.GLNode";
}

}  // namespace stage2d::bindings

int register_gl_bindings(lua_State* L) {
    tolua_open(L);
    tolua_usertype(L, "cc.GLNode");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    stage2d::bindings::registerGLNodeClass(L);
    stage2d::bindings::registerDrawPrimitivesModule(L);
    tolua_endmodule(L);
    // Called once "cc" is closed, so the table lands in the global scope and not inside that
    // module.
    stage2d::bindings::registerGLTable(L);
    tolua_endmodule(L);
    return 1;
}

int register_glnode_handler_bindings(lua_State* L) {
    if (!L) return 0;
    luaL_getmetatable(L, "cc.GLNode");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "registerScriptDrawHandler");
        lua_pushcfunction(L, glNodeRegisterScriptDrawHandler);
        // The raw store writes straight into the metatable, past any __newindex it has; the key
        // and value on top put the table at -3.
        lua_rawset(L, -3);
        lua_pushstring(L, "unregisterScriptDrawHandler");
        lua_pushcfunction(L, glNodeUnregisterScriptDrawHandler);
        lua_rawset(L, -3);
        tolua_classes_changed();
    }
    // The lookup pushes one value whether or not the class exists, so this pop balances both
    // paths.
    lua_pop(L, 1);
    return 1;
}
