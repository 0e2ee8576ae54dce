#include "scripting/bindings/manual/ScriptCallFunc.h"

#include <lua.hpp>

#include "scene/node/Node.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"

namespace stage2d::bindings {

namespace {

constexpr auto kCallFunc = ScriptHandlerMgr::HandlerType::CALLFUNC;

// The engine's state when it is the one the data was stored in, else null.
lua_State* engineState(lua_State* owner) {
    LuaEngine* engine = LuaEngine::existingInstance();
    if (engine == nullptr || engine->getLuaStack() == nullptr) return nullptr;
    lua_State* L = engine->getLuaStack()->getState();
    return L == owner ? L : nullptr;
}

}  // namespace

struct ScriptCallFunc::Data {
    lua_State* state = nullptr;
    int ref = LUA_NOREF;

    // Pushes the data when it is a table; the reference is let go either way.
    bool pushOnce(lua_State* L) {
        if (ref == LUA_NOREF) return false;
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref); /* ... data */
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        ref = LUA_NOREF;
        if (lua_istable(L, -1)) return true;
        lua_pop(L, 1);
        return false;
    }
    ~Data() {
        if (ref == LUA_NOREF) return;
        if (lua_State* L = engineState(state)) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
};

ScriptCallFunc* ScriptCallFunc::create(lua_State* L, int dataRef) {
    auto* action = new ScriptCallFunc();
    action->_data = std::make_shared<Data>();
    action->_data->state = L;
    action->_data->ref = dataRef;
    action->autorelease();
    return action;
}

void ScriptCallFunc::execute() {
    const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(this, kCallFunc);
    if (handler == 0) return;
    LuaEngine* engine = LuaEngine::existingInstance();
    if (engine == nullptr || engine->getLuaStack() == nullptr) return;
    LuaStack* stack = engine->getLuaStack();
    lua_State* L = stack->getState();
    // The stack is put back as it was: the manager's pass may run inside a
    // script call whose values sit below.
    const int top = lua_gettop(L);
    object_to_luaval(L, "cc.Node", _target); /* ... target */
    int argc = 1;
    if (_data && _data->state == L && _data->pushOnce(L)) ++argc; /* ... target data */
    stack->executeFunction(handler, argc, 0, nullptr);
    lua_settop(L, top);
}

ScriptCallFunc* ScriptCallFunc::clone() const {
    auto* copy = new ScriptCallFunc();
    copy->_data = _data;
    copy->autorelease();
    const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(const_cast<ScriptCallFunc*>(this), kCallFunc);
    LuaEngine* engine = LuaEngine::existingInstance();
    if (handler != 0 && engine != nullptr) {
        const int own = engine->reallocateScriptHandler(handler);
        if (own > 0) ScriptHandlerMgr::getInstance()->addObjectHandler(copy, own, kCallFunc);
    }
    return copy;
}

ScriptCallFunc::~ScriptCallFunc() {
    // A copy that never reached a script has no proxy, so nothing else forgets
    // its handler: it is let go here, before the address can be reused.
    if (LuaEngine::existingInstance() != nullptr) ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
}

}  // namespace stage2d::bindings
