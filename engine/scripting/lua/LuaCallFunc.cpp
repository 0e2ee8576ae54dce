#include "scripting/lua/LuaCallFunc.h"

#include "foundation/script/ScriptEngineManager.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace stage2d {

LuaCallFunc* LuaCallFunc::create(const Callback& callback) {
    auto* action = new LuaCallFunc();
    return autoreleasedOrNull(action, action->initWithFunction(callback));
}

bool LuaCallFunc::initWithFunction(const Callback& callback) {
    _functionLua = callback;
    return true;
}

void LuaCallFunc::execute() {
    if (_functionLua) {
        _functionLua(this, _target);
        return;
    }
    CallFuncN::execute();
}

LuaCallFunc* LuaCallFunc::clone() const {
    ScriptHandlerMgr* registry = ScriptHandlerMgr::getInstance();
    const int handler = registry->getObjectHandler(const_cast<LuaCallFunc*>(this), ScriptHandlerType::CALLFUNC);
    if (handler == 0) return nullptr;
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    const int copyHandler = engine != nullptr ? engine->reallocateScriptHandler(handler) : 0;
    if (copyHandler <= 0) return nullptr;  // the function is gone: a copy could never run it

    auto* copy = new LuaCallFunc();
    copy->initWithFunction(_functionLua);
    registry->addObjectHandler(copy, copyHandler, ScriptHandlerType::CALLFUNC);
    return autoreleasedOrNull(copy, true);
}

LuaCallFunc::~LuaCallFunc() {
    // A copy that never reached a script has no proxy, so nothing else forgets
    // its handler: it is let go here, before the address can be reused.
    if (ScriptHandlerMgr* registry = ScriptHandlerMgr::existingInstance()) registry->removeObjectAllHandlers(this);
}

}  // namespace stage2d
