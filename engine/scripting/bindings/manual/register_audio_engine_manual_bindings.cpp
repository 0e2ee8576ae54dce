// Hand-written functions of the audio engine's script classes: the three
// fields of a profile and the finish callback, which keeps a script function
// until the sound ends by itself and runs it on the script engine's stack.

#include "scripting/bindings/manual/register_audio_engine_manual_bindings.h"

#include <memory>
#include <string>

#include "audio/AudioEngine.h"
#include "foundation/base/NumberConversions.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/HeldScriptFunction.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace {

using stage2d::experimental::AudioEngine;
using stage2d::experimental::AudioProfile;

constexpr const char* kStaticCountMessage = "%s has wrong number of arguments: %d, was expecting %d\n ";

// The profile a field function was called on. A proxy of the engine's default
// profile is forgotten when the engine ends: reading or writing it raises the
// "no longer exists" error.
AudioProfile* profileAt(lua_State* L, const char* functionName) {
    auto* profile = static_cast<AudioProfile*>(tolua_tousertype(L, 1, nullptr));
    if (!profile) stage2d::bindings::raiseGone(L, 1, functionName);
    return profile;
}

// Getters are called with (object, key), setters with (object, value).
int getName(lua_State* L) {
    AudioProfile* profile = profileAt(L, "lua_stage2d_audioengine_AudioProfile_getName");
    if (!profile) return 0;
    stage2d::bindings::pushString(L, profile->name);
    return 1;
}

// A string or a number is stored as its text; any other value changes nothing.
int setName(lua_State* L) {
    AudioProfile* profile = profileAt(L, "lua_stage2d_audioengine_AudioProfile_setName");
    if (profile && lua_gettop(L) == 2 && lua_isstring(L, 2)) {
        size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        profile->name.assign(text, length);
    }
    return 0;
}

int getMaxInstances(lua_State* L) {
    AudioProfile* profile = profileAt(L, "lua_stage2d_audioengine_AudioProfile_getMaxInstances");
    if (!profile) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(profile->maxInstances));
    return 1;
}

// Truncated toward zero, the low 32 bits kept; not a number stores 0.
int setMaxInstances(lua_State* L) {
    AudioProfile* profile = profileAt(L, "lua_stage2d_audioengine_AudioProfile_setMaxInstances");
    if (profile && lua_gettop(L) == 2) {
        profile->maxInstances =
            lua_isnumber(L, 2) ? stage2d::lowBits<uint32_t>(stage2d::truncateToUInt64(lua_tonumber(L, 2))) : 0u;
    }
    return 0;
}

int getMinDelay(lua_State* L) {
    AudioProfile* profile = profileAt(L, "lua_stage2d_audioengine_AudioProfile_getMinDelay");
    if (!profile) return 0;
    lua_pushnumber(L, profile->minDelay);
    return 1;
}

int setMinDelay(lua_State* L) {
    AudioProfile* profile = profileAt(L, "lua_stage2d_audioengine_AudioProfile_setMinDelay");
    if (profile && lua_gettop(L) == 2) {
        profile->minDelay = lua_isnumber(L, 2) ? lua_tonumber(L, 2) : 0.0;
    }
    return 0;
}

// Runs the finish handler with (audio id, file path) on the script engine's
// stack, then lets it go: the handler runs once. Errors reach the scripts'
// "__G__TRACKBACK__" and stop there. A handler the audio engine drops unused
// (a second callback for the id, a stopped or uncached sound) is released
// with its hold.
void callFinishHandler(stage2d::bindings::HeldScriptFunction& finish, int audioID, const std::string& filePath) {
    stage2d::LuaEngine* engine = stage2d::LuaEngine::existingInstance();
    if (finish.handler() == 0 || engine == nullptr) return;
    stage2d::LuaStack* stack = engine->getLuaStack();
    const stage2d::CollectorPause pause(stack->getState());
    stack->pushInt(audioID);
    stack->pushString(filePath.c_str(), static_cast<int>(filePath.size()));
    stack->executeFunctionByHandler(finish.handler(), 2);
    finish.release();
}

// @script ccexp.AudioEngine:setFinishCallback
//   ccexp.AudioEngine:setFinishCallback(audioID: integer, handler: function)
//   calls handler(audioID: integer, filePath: string)
//   Called once when the sound of that id (from ccexp.AudioEngine:play2d) plays to its end; not when it
//   is stopped.
int audioEngineSetFinishCallback(lua_State* L) {
    const char* scriptName = "ccexp.AudioEngine:setFinishCallback";
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        return luaL_error(L, kStaticCountMessage, scriptName, argc, 2);
#pragma GCC diagnostic pop
    }
    int audioID = 0;
    if (!luaval_to_int32(L, 2, &audioID, scriptName)) return 0;
    // A function gets a fresh id; any other value 0, which calls nothing.
    const int handler = toluafix_ref_function(L, 3, 0);
    stage2d::bindings::Failure failure;
    const int status = stage2d::bindings::attempt(failure, [&]() -> int {
        auto finish = std::make_shared<stage2d::bindings::HeldScriptFunction>(handler);
        AudioEngine::setFinishCallback(
            audioID, [finish](int id, const std::string& filePath) { callFinishHandler(*finish, id, filePath); });
        return stage2d::bindings::kPushed;
    });
    if (status != stage2d::bindings::kPushed) {
        return stage2d::bindings::finish(L, status, failure, "lua_stage2d_audioengine_AudioEngine_setFinishCallback",
                                         kStaticCountMessage, scriptName, argc, 2);
    }
    return 0;
}

// Adds the fields to the profile's metatable (the class "module" of its type).
void addProfileFields(lua_State* L) {
    if (luaL_getmetatable(L, "ccexp.AudioProfile") != LUA_TTABLE) { /* ... mt|nil */
        lua_pop(L, 1);
        return;
    }
    tolua_variable(L, "name", getName, setName);
    tolua_variable(L, "maxInstances", getMaxInstances, setMaxInstances);
    tolua_variable(L, "minDelay", getMinDelay, setMinDelay);
    lua_pop(L, 1); /* ... */
}

}  // namespace

int register_audio_engine_manual_bindings(lua_State* L) {
    if (!L) return 0;
    addProfileFields(L);
    stage2d::bindings::storeClassFunctions(L, "ccexp.AudioEngine",
                                           {{"setFinishCallback", audioEngineSetFinishCallback}});
    return 0;
}
