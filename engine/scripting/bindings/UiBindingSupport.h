#pragma once
// What the UI bindings push that has no script class of its own.

#include "scripting/lua/tolua/tolua.h"
#include "ui/widget/ResourceData.h"

#include <lua.hpp>

namespace stage2d::bindings {

// A widget's resource record as a table {type, file, plist}: the texture kind
// (0 a file, 1 a sprite frame), the name, and the property-list name.
inline void pushResourceData(lua_State* L, const ui::ResourceData& data) {
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, data.type);
    lua_setfield(L, -2, "type");
    lua_pushlstring(L, data.file.data(), data.file.size());
    lua_setfield(L, -2, "file");
    lua_pushlstring(L, data.plist.data(), data.plist.size());
    lua_setfield(L, -2, "plist");
}

}  // namespace stage2d::bindings
