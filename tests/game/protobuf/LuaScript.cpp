/*
 * Opens the module without a global of its own, then stores it and three descriptor sets.
 */
#include "game/protobuf/LuaScript.h"

#include "game/protobuf/LuaProtobuf.h"
#include "game/protobuf/ProtoPeer.h"

#include <lua.hpp>

namespace protobuf_test {

LuaScript::LuaScript() {
    luaL_requiref(L, "protobuf.c", luaopen_protobuf_c, 0);
    lua_setglobal(L, "pb");
    setGlobal("SET", descriptorSet("test_messages.proto"));
    setGlobal("DERIVED", descriptorSet("derived.proto"));
    // Keeps just the last file, so registering fails on its dependency.
    setGlobal("DERIVED_ONLY", makeSet({setFiles(descriptorSet("derived.proto")).back()}));
}

}  // namespace protobuf_test
