/*
 * Constructs the component base, stamping it with the script type current at that moment; create()
 * runs init() only when the allocation succeeded.
 */
#include "scene/node/Component.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/script/ScriptEngineManager.h"

#include <new>

namespace stage2d {

Component::Component() : _scriptType(static_cast<int>(ScriptEngineManager::currentScriptType())) {}

Component* Component::create() {
    auto* component = new (std::nothrow) Component();
    return autoreleasedOrNull(component, component && component->init());
}

}  // namespace stage2d
