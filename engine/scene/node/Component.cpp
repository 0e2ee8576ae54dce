#include "scene/node/Component.h"

#include "foundation/script/ScriptEngineManager.h"

#include <new>

namespace stage2d {

Component::Component() : _scriptType(static_cast<int>(ScriptEngineManager::currentScriptType())) {}

Component* Component::create() {
    auto* component = new (std::nothrow) Component();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

}  // namespace stage2d
