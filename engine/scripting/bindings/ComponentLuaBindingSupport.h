#pragma once
// Helpers for the script component's bindings.

#include <lua.hpp>

#include "scripting/lua/ComponentLua.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

namespace stage2d::bindings {

// Pushes the component's script table (nil when it did not load) on L. The
// component pushes it on the script engine's own stack, which is another Lua
// thread when a coroutine asks: the value moves over to the caller's stack
// rather than staying behind on the engine's.
inline void pushComponentScriptObject(lua_State* L, const ComponentLua* component) {
    LuaEngine* engine = LuaEngine::existingInstance();
    lua_State* owner =
        engine != nullptr && engine->getLuaStack() != nullptr ? engine->getLuaStack()->getState() : nullptr;
    if (owner == nullptr) {
        lua_pushnil(L);
        return;
    }
    component->getScriptObject();
    if (owner != L) lua_xmove(owner, L, 1);
}

}  // namespace stage2d::bindings
