// stage2d-luarun SCRIPT [ARGS...]
//
// Runs SCRIPT in the script engine's own state (the engine installed, so proxies
// of engine objects go when their objects die) with every native module of the
// game open. Unlike the engine's, the runner's "print" writes to standard output. ARGS are in the global `arg` (arg[0]
// is SCRIPT) and are also passed to the script as `...`. The folder of SCRIPT is added to the module path. Exit status
// 0 when the script ran without error; 1 with the message and a traceback on standard error otherwise.
//
// Files are found as the player finds a project's (ScriptSearchPaths.h): in the
// script's folder, or, for a script in a "src" folder, in the project folder,
// its "src" and its "res". A hidden GL context is current for the whole run
// (HiddenGLContext.h), so scripts may make sprites, draw nodes and labels.
//
// The engine's hooks are the ones a game has (ScriptRunnerConnections): a
// director the script makes has its action runner, its texture cache and its
// audio scheduler, as in the player. There is no frame loop: a script drives
// the director's scheduler itself (its update(dt) steps actions and timers).
// After the script, the runner ticks a scheduler of its own (which carries
// network results to this thread) until the script's HTTP exchanges have
// completed, for at most a minute.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <lua.hpp>

#include "app/connections/EngineConnections.h"
#include "app/luarun/HiddenGLContext.h"
#include "app/luarun/ScriptSearchPaths.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "game/modules/NativeModules.h"
#include "platform/FileUtils.h"
#include "platform/desktop/Device.h"
#include "platform/desktop/ScriptEngineClosing.h"
#include "renderer/gl/GLContextPresence.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/network/ScriptNetworkModule.h"

namespace {

// Message handler: the error text (whatever the error value) and a traceback.
int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            message = lua_tostring(L, -1);
        else
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

// "print" to standard output: the engine's own discards its lines.
int printToStdout(lua_State* L) {
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        if (i > 1) std::fputc('\t', stdout);
        std::fwrite(text, 1, length, stdout);
        lua_pop(L, 1);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

// Appends "<folder of script>/?.lua" to package.path.
void addScriptFolder(lua_State* L, const char* script) {
    const char* slash = std::strrchr(script, '/');
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    if (slash == nullptr)
        lua_pushstring(L, ";./?.lua");
    else
        lua_pushfstring(L, ";%s/?.lua", lua_pushlstring(L, script, static_cast<size_t>(slash - script)));
    if (slash != nullptr) lua_remove(L, -2);  // the folder text
    lua_concat(L, 2);
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

// Runs protected: everything that can raise.
int runScript(lua_State* L) {
    const int argc = static_cast<int>(lua_tointeger(L, 1));
    char** argv = static_cast<char**>(lua_touserdata(L, 2));
    lua_settop(L, 0);

    lua_register(L, "print", printToStdout);
    register_optional_modules(L);
    if (!stage2d::openNativeModules(L)) return lua_error(L);

    const char* script = argv[1];
    addScriptFolder(L, script);

    lua_createtable(L, argc - 2, 2);
    for (int i = 0; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - 1);
    }
    lua_setglobal(L, "arg");

    lua_pushcfunction(L, traceback);
    const int handler = lua_gettop(L);
    if (luaL_loadfile(L, script) != LUA_OK) return lua_error(L);
    // The script's arguments go on the stack too: room for them first.
    luaL_checkstack(L, argc - 2, "too many arguments for the script");
    for (int i = 2; i < argc; ++i) lua_pushstring(L, argv[i]);
    if (lua_pcall(L, argc - 2, 0, handler) != LUA_OK) return lua_error(L);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRIPT [ARGS...]\n", argc > 0 ? argv[0] : "stage2d-luarun");
        return 1;
    }
    // The file system layer answers the lower layers' file reads from here on.
    stage2d::FileUtils::getInstance();
    stage2d::luarun::searchBesideScript(argv[1]);
    // Current until the engine, and the GL objects its scripts made, are gone.
    const stage2d::luarun::HiddenGLContext gl;
    if (!gl.isCurrent()) {
        std::fprintf(stderr, "%s: no GL context (%s): a script that draws cannot run\n", argv[0], gl.failure().c_str());
        // What would reach GL raises a script error instead of ending the run.
        stage2d::setNoGLContext(gl.failure());
    }
    stage2d::Scheduler scheduler;
    // Every hook a game has, until the run ends; the queue of work for this
    // thread open on the scheduler ticked below.
    stage2d::ScriptRunnerConnections connections(scheduler);
    stage2d::useScriptInterfaceForNewStacks();
    stage2d::LuaEngine* engine = stage2d::LuaEngine::getInstance();
    // The stack is autoreleased by its maker: only the engine holds it now.
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    if (engine->getStack() == nullptr) {
        std::fprintf(stderr, "%s: cannot create a script state\n", argv[0]);
        return 1;
    }
    stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getStack()->getState();
    lua_pushcfunction(L, runScript);
    lua_pushinteger(L, argc);
    lua_pushlightuserdata(L, argv);
    int status = 0;
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        std::fprintf(stderr, "%s: %s\n", argv[0], message != nullptr ? message : "(error object is not a string)");
        std::fflush(stderr);
        status = 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (status == 0 && stage2d::pendingScriptHttpRequests() > 0 && std::chrono::steady_clock::now() < deadline) {
        scheduler.update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Closing the engine closes the state, which runs the modules' finalisers
    // (luaproc waits for its processes) and the scripts' own, with the GL
    // context still current; what the scripts made (a director too) goes then.
    stage2d::closeScriptEngine();
    // Text drawn with system fonts left the font map and fontconfig's
    // patterns behind, which the leak check of a run reported.
    stage2d::Device::releaseSystemFontCaches();
    return status;
}
