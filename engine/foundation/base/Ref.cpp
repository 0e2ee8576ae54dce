#include "foundation/base/Ref.h"

#include <atomic>
#include <cstddef>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"

namespace stage2d {

namespace {
// Process-wide. Counts are main-thread only, but objects are also made on
// other threads (images decoded by the texture loader), so the id counter is
// atomic: ids stay unique. Only uniqueness matters, hence relaxed order.
std::atomic<unsigned int> s_objectCount{0};

// Open delays of this thread and the objects whose deletion waits for them.
thread_local int t_delayDepth = 0;
thread_local std::vector<Ref*> t_delayed;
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

void Ref::openDeletionDelay() { ++t_delayDepth; }

void Ref::closeDeletionDelay() {
    if (t_delayDepth > 1) {
        --t_delayDepth;
        return;
    }
    // The delay stays open while the listed objects go: one deleted may let go
    // of another listed after it (taken again meanwhile, by an object that was
    // itself waiting), which is then listed, not deleted under this walk. Only
    // the walk deletes, so every entry it reads is still whole.
    // A deletion runs handlers (a node's clean-up of its children), and one
    // may queue a command for an object still listed (a hand visit): the
    // renderer then opens a delay of its own, held until that command is
    // drawn or dropped. The rest of the list waits for that delay's end.
    std::size_t walked = 0;
    for (; walked < t_delayed.size() && t_delayDepth == 1; ++walked) {
        Ref* object = t_delayed[walked];
        object->_deletionDelayed = false;
        if (object->_referenceCount == 0) object->deleteNow();
    }
    t_delayed.erase(t_delayed.begin(), t_delayed.begin() + static_cast<std::ptrdiff_t>(walked));
    --t_delayDepth;
}

void Ref::destroy() {
    if (t_delayDepth > 0 && !_deletedThroughDelays) {
        // Taken again and let go again within the delay: it is listed once.
        if (!_deletionDelayed) {
            _deletionDelayed = true;
            t_delayed.push_back(this);
        }
        return;
    }
    deleteNow();
}

void Ref::deleteNow() {
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (engine != nullptr && engine->getScriptType() == ScriptType::PROXY) {
        engine->removeObjectProxy(this);
    }
    lastReferenceGone();
    _beingDestroyed = true;
    delete this;
}

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

}  // namespace stage2d
