/*
 * Gives a held script function back to the Lua engine at most once, skipping an absent engine.
 */
#include "scripting/bindings/manual/HeldScriptFunction.h"

#include "scripting/lua/LuaEngine.h"

namespace stage2d::bindings {

void HeldScriptFunction::release() {
    if (_handler == 0) return;
    if (LuaEngine* engine = LuaEngine::existingInstance()) engine->removeScriptHandler(_handler);
    _handler = 0;
}

}  // namespace stage2d::bindings
