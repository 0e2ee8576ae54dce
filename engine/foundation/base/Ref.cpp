#include "foundation/base/Ref.h"

#include <atomic>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"

namespace stage2d {

namespace {
// Process-wide. Counts are main-thread only, but objects are also made on
// other threads (images decoded by the texture loader), so the id counter is
// atomic: ids stay unique. Only uniqueness matters, hence relaxed order.
std::atomic<unsigned int> s_objectCount{0};
}  // namespace

Ref::Ref()
    : _referenceCount(1),
      _ID(s_objectCount.fetch_add(1, std::memory_order_relaxed) + 1),
      _luaID(0),
      _scriptObject(nullptr),
      _rooted(false) {}

Ref::~Ref() {
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (engine == nullptr) {
        return;  // e.g. pools drained at shutdown after the engine is gone
    }
    // The script side drops its id -> object mapping so its proxy no longer
    // reaches freed memory.
    if (_luaID != 0 || engine->getScriptType() == ScriptType::PROXY) {
        engine->removeScriptObjectByObject(this);
    }
}

void Ref::destroy() {
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (engine != nullptr && engine->getScriptType() == ScriptType::PROXY) {
        engine->removeObjectProxy(this);
    }
    delete this;
}

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

}  // namespace stage2d
