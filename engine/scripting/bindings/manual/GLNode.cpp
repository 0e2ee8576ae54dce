#include "scripting/bindings/manual/GLNode.h"

#include <lua.hpp>

#include "renderer/core/Renderer.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CollectorPause.h"

void GLNode::draw(stage2d::Renderer* renderer, const stage2d::Mat4& transform, uint32_t flags) {
    _drawCommand.init(_globalZOrder);
    _drawCommand.func = [this, transform, flags] { invokeDrawHandler(transform, flags); };
    renderer->addCommand(&_drawCommand);
}

void GLNode::invokeDrawHandler(const stage2d::Mat4& transform, uint32_t flags) {
    using stage2d::ScriptHandlerMgr;
    const int handler =
        ScriptHandlerMgr::getInstance()->getObjectHandler(this, ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
    if (handler == 0) return;
    stage2d::LuaEngine* engine = stage2d::LuaEngine::existingInstance();
    if (!engine) return;
    stage2d::LuaStack* stack = engine->getLuaStack();
    lua_State* L = stack->getState();
    const stage2d::CollectorPause pause(L);  // the values are pushed from the renderer's pass
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i) {
        lua_pushnumber(L, transform.m[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushinteger(L, flags);
    // The call leaves the stack as it found it, so a draw run from inside a
    // script's own bound call keeps that call's values.
    stack->executeFunctionByHandler(handler, 2);
}
