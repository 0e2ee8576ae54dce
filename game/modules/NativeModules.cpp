#include "game/modules/NativeModules.h"

#include <lua.hpp>

#include "game/luaproc/Luaproc.h"
#include "game/modules/EloRate.h"
#include "game/modules/XiangqiModule.h"
#include "game/protobuf/LuaProtobuf.h"

namespace stage2d {
namespace {

constexpr NativeModule kModules[] = {
    {"luaproc", luaopen_luaproc},
    {"EloRate", luaopen_EloRate},
    {"Xiangqi", luaopen_Xiangqi},
    {"protobuf.c", register_protobuf_module},
};

// Runs protected: openers raise script errors, which must not cross C++ frames.
int openAll(lua_State* L) {
    for (const NativeModule& module : kModules) {
        lua_pushcfunction(L, module.open);
        lua_pushstring(L, module.name);
        lua_call(L, 1, 0);
    }
    return 0;
}

}  // namespace

std::span<const NativeModule> nativeModules() { return kModules; }

bool openNativeModules(lua_State* L) {
    lua_pushcfunction(L, openAll);
    return lua_pcall(L, 0, 0, 0) == LUA_OK;
}

}  // namespace stage2d
