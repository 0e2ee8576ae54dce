#pragma once
// Object identity for engine objects shared with scripts (one rooted proxy per
// object, dropped when the object dies), function references held by native
// code, and the process-wide maps from native class to script type name.

#include <string>
#include <unordered_map>

#include "scripting/lua/tolua/tolua.h"

namespace stage2d {
class Ref;
}

// Native class's type-information name ("N7stage2d4NodeE") -> script type ("cc.Node").
extern std::unordered_map<std::string, std::string> luaTypeByTypeInfoName;
// Bare class name ("Node") -> script type ("cc.Node").
extern std::unordered_map<std::string, std::string> luaTypeByClassName;

void toluafix_open(lua_State* L);
int toluafix_pushusertype_ccobject(lua_State* L, int refid, int* p_refid, stage2d::Ref* object, const char* type);
int toluafix_remove_ccobject_by_refid(lua_State* L, int refid);
int toluafix_ref_function(lua_State* L, int lo, int def);
void toluafix_get_function_by_refid(lua_State* L, int refid);
void toluafix_remove_function_by_refid(lua_State* L, int refid);
int toluafix_isfunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
int toluafix_istable(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
int toluafix_totable(lua_State* L, int lo, int def);
void toluafix_stack_dump(lua_State* L, const char* label);
