/*
 * Finds a script file, loads it and runs it on the given Lua stack, turning each way this can end
 * into a status, a message and a number. The message handler is pushed first, the chunk goes above
 * it, and the stack is put back to its starting height at the end.
 */
#include "app/shell/EntryScript.h"

#include <lua.hpp>

#include "foundation/base/Data.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/FileUtils.h"
#include "scripting/lua/LuaStack.h"

namespace stage2d {

namespace {

// The message handler when the scripts define none: the message and a traceback.
int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    // Level 1 starts the trace at the function that raised the error, leaving out this handler.
    luaL_traceback(L, L, message, 1);
    return 1;
}

std::string errorText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text != nullptr ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}

}  // namespace

EntryScriptOutcome runEntryScript(LuaStack* stack, const std::string& name) {
    EntryScriptOutcome outcome;
    FileUtils* files = FileUtils::getInstance();
    const std::string stripped = stripScriptExtension(name);
    std::string file;
    // With both files present, the ".lua" one wins.
    if (files->isFileExist(stripped + ".lua")) {
        file = stripped + ".lua";
    } else if (files->isFileExist(stripped + ".luac")) {
        file = stripped + ".luac";
    }
    const std::string fullPath = file.empty() ? std::string() : files->fullPathForFilename(file);
    const Data data = fullPath.empty() ? Data() : files->getDataFromFile(fullPath);
    // An empty file counts as missing too. Nothing has been pushed yet, so this early return
    // leaves the Lua stack untouched.
    if (data.getBytes() == nullptr || data.getSize() <= 0) {
        outcome.status = EntryScriptOutcome::Status::Missing;
        outcome.message = "cannot read script file '" + name + "'";
        log("[LUA ERROR] %s", outcome.message.c_str());
        return outcome;
    }

    lua_State* L = stack->getState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "__G__TRACKBACK__"); /* handler|other */
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, traceback); /* handler */
    }
    // An absolute index, since the chunk is pushed above the handler and a relative one would
    // shift.
    const int handler = lua_gettop(L);
    // luaLoadBuffer logs its own failures.
    if (stack->luaLoadBuffer(L, reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()),
                             fullPath.c_str()) != LUA_OK) { /* handler message */
        outcome.status = EntryScriptOutcome::Status::LoadFailed;
        outcome.message = errorText(L);
    } else if (lua_pcall(L, 0, 1, handler) != LUA_OK) { /* handler message */
        outcome.status = EntryScriptOutcome::Status::Raised;
        outcome.message = errorText(L);
        log("[LUA ERROR] %s: %s", file.c_str(), outcome.message.c_str());
    } else { /* handler result */
        outcome.status = EntryScriptOutcome::Status::Ran;
        if (lua_type(L, -1) == LUA_TBOOLEAN) {
            outcome.result = lua_toboolean(L, -1);
        } else if (lua_type(L, -1) == LUA_TNUMBER) {
            int exact = 0;
            const lua_Integer value = lua_tointegerx(L, -1, &exact);
            outcome.result = exact ? saturateTo<int>(value) : 0;
        }
    }
    // Drops the handler and the message or result; errorText has already copied the text out.
    lua_settop(L, top);
    return outcome;
}

}  // namespace stage2d
