#include "app/shell/NativeModuleRegistration.h"

#include <sys/time.h>

#include <string>

#include <lua.hpp>
extern "C" {
#include <lua-cjson.h>
}

#include "app/shell/Settings.h"
#include "foundation/base/Log.h"
#include "game/modules/NativeModules.h"
#include "platform/desktop/MessageBox.h"
#include "scripting/lua/GlobalModule.h"

namespace stage2d {

namespace {

// The text of an argument that is a string or a number; "" for anything else.
const char* textArgument(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, index) : "";
}

int skynetTime(lua_State* L) {
    const int count = lua_gettop(L);
    if (count != 0) return luaL_error(L, "CurTime: more arguments %d than expected!\n", count);
    timeval now{};
    gettimeofday(&now, nullptr);
    // The fraction in single precision, the sum in double: about seven digits of it.
    const float fraction = static_cast<float>(now.tv_usec) / 1000000.0f;
    lua_pushnumber(L, static_cast<double>(now.tv_sec) + static_cast<double>(fraction));
    return 1;
}

// The C++ half, so that no string is alive when an error long-jumps out.
void pushLocaleString(lua_State* L, const char* key) {
    const std::string text = Settings::getInstance()->getUTF8LocaleString(key);
    lua_pushlstring(L, text.data(), text.size());
}

// @player Settings_getUTF8LocaleString
//   Settings_getUTF8LocaleString(key: string) -> string
//   The text of the key in the player's string table, as OSNative.getUTF8LocaleString gives it; exactly one
//   argument, or an error.
int settingsGetUTF8LocaleString(lua_State* L) {
    if (lua_gettop(L) != 1) return luaL_error(L, "getUTF8LocaleString: must 1 argument string");
    pushLocaleString(L, textArgument(L, 1));
    return 1;
}

// @player MessageBox
//   MessageBox(text: string, title: string)
//   Shows the text in a message box (zenity), or writes it to standard error where zenity is not installed;
//   exactly two arguments, or an error.
int messageBox(lua_State* L) {
    if (lua_gettop(L) != 2) return luaL_error(L, "MessageBox: must 2 argument string");
    MessageBox(textArgument(L, 1), textArgument(L, 2));
    return 0;
}

int openSkynet(lua_State* L) {
    static const luaL_Reg kFunctions[] = {{"time", skynetTime}, {nullptr, nullptr}};
    openGlobalModule(L, "skynet", kFunctions);
    return 1;
}

// @module cjson
//   cjson.decode(text: string) -> value
//   cjson.encode(value) -> string
//   The JSON library, and the only JSON decoder a script has: `local cjson = require("cjson")`. The player
//   has it; stage2d-luarun does not.
//   decode gives tables for objects and arrays, and cjson.null for null. Every number comes back as a float
//   (3 gives 3.0: math.tointeger turns it into an integer). Text that is no JSON raises an error: call it
//   through pcall.
//   encode writes tables with keys 1 to n as arrays and the others as objects; 3.0 is written 3.
// Everything after the game's modules; runs protected.
int registerShellModules(lua_State* L) {
    lua_getglobal(L, "package");               /* package */
    lua_getfield(L, -1, "preload");            /* package preload */
    lua_pushcfunction(L, luaopen_cjson);       /* package preload opener */
    lua_setfield(L, -2, "cjson");              /* package preload */
    lua_pop(L, 2);                             /* */
    luaL_requiref(L, "skynet", openSkynet, 0); /* skynet */
    lua_pop(L, 1);
    lua_register(L, "Settings_getUTF8LocaleString", settingsGetUTF8LocaleString);
    lua_register(L, "MessageBox", messageBox);
    return 0;
}

}  // namespace

bool register_native_modules(lua_State* L) {
    const int top = lua_gettop(L);
    bool opened = openNativeModules(L);
    if (opened) {
        lua_pushcfunction(L, registerShellModules);
        opened = lua_pcall(L, 0, 0, 0) == LUA_OK;
    }
    if (!opened) log("[LUA ERROR] native modules: %s", lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?");
    lua_settop(L, top);
    return opened;
}

}  // namespace stage2d
