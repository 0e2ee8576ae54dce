#pragma once
// How hand-written bindings join the classes that the generated groups made.

#include <initializer_list>

#include <lua.hpp>

namespace stage2d::bindings {

struct NamedFunction {
    const char* name;
    lua_CFunction function;
};

// Stores the functions, in order, in the metatable of `luaType` by raw
// assignment: a function replaces any stored before under the same name (the
// last stored wins). A class that is not registered is skipped without a
// message. Each runs in a bound-call scope, as tolua_function stores it.
// Returns whether the class was found.
bool storeClassFunctions(lua_State* L, const char* luaType, std::initializer_list<NamedFunction> functions);

}  // namespace stage2d::bindings
