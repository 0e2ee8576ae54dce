#include "game/protobuf/LuaScript.h"

#include "game/protobuf/LuaProtobuf.h"
#include "game/protobuf/ProtoPeer.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>

namespace protobuf_test {

LuaScript::LuaScript() : L(luaL_newstate())
{
    luaL_openlibs(L);
    luaL_requiref(L, "protobuf.c", luaopen_protobuf_c, 0);
    lua_setglobal(L, "pb");
    set("SET", descriptorSet("test_messages.proto"));
    set("DERIVED", descriptorSet("derived.proto"));
    set("DERIVED_ONLY", makeSet({setFiles(descriptorSet("derived.proto")).back()}));
}

LuaScript::~LuaScript()
{
    lua_close(L);
}

void LuaScript::set(const char* name, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
    lua_setglobal(L, name);
}

std::string LuaScript::error(const char* code)
{
    if (luaL_loadbuffer(L, code, std::strlen(code), "=script") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object)";
        lua_pop(L, 1);
        return text;
    }
    return "";
}

void LuaScript::ok(const char* code)
{
    const std::string text = error(code);
    EXPECT_EQ("", text);
}

}  // namespace protobuf_test
