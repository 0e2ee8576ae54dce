/*
 * Joins a fixed list of script modules with those registered at run time and opens them in a Lua
 * state. Registration and listing share one mutex, while opening works on a copied list inside a
 * protected call.
 */
#include "game/modules/NativeModules.h"

#include <lua.hpp>

#include <cstring>
#include <mutex>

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

std::mutex g_addedMutex;
std::vector<NativeModule> g_added;

// Runs protected: openers raise script errors, which must not cross C++ frames,
// so the list lives in the caller and only its address comes in.
int openAll(lua_State* L) {
    const auto* modules = static_cast<const std::vector<NativeModule>*>(lua_touserdata(L, 1));
    for (const NativeModule& module : *modules) {
        lua_pushcfunction(L, module.open);  // ... open
        lua_pushstring(L, module.name);     // ... open name
        // The opener gets its name as argument, and its results are dropped, so the stack is level
        // for the next module.
        lua_call(L, 1, 0);                  // ...
    }
    return 0;
}

}  // namespace

void addNativeModule(NativeModule module) {
    std::lock_guard<std::mutex> lock(g_addedMutex);
    // Only added modules are compared, by text. A name from kModules is appended, and its opener
    // runs after the built-in one. The name pointer is stored as is, so its text must outlive the
    // entry.
    for (NativeModule& added : g_added) {
        if (std::strcmp(added.name, module.name) == 0) {
            added = module;
            return;
        }
    }
    g_added.push_back(module);
}

bool removeNativeModule(const char* name) {
    std::lock_guard<std::mutex> lock(g_addedMutex);
    for (auto it = g_added.begin(); it != g_added.end(); ++it) {
        if (std::strcmp(it->name, name) == 0) {
            g_added.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<NativeModule> nativeModules() {
    std::vector<NativeModule> modules(std::begin(kModules), std::end(kModules));
    std::lock_guard<std::mutex> lock(g_addedMutex);
    modules.insert(modules.end(), g_added.begin(), g_added.end());
    return modules;
}

bool openNativeModules(lua_State* L) {
    // The mutex is released once this copy is made, so an opener may add or remove modules without
    // deadlock; such changes miss this run.
    const std::vector<NativeModule> modules = nativeModules();
    lua_pushcfunction(L, openAll);                                               // ... openAll
    lua_pushlightuserdata(L, const_cast<std::vector<NativeModule>*>(&modules));  // ... openAll list
    return lua_pcall(L, 1, 0, 0) == LUA_OK;
}

}  // namespace stage2d
