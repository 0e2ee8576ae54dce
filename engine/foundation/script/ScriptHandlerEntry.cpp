/*
 * Makes autoreleased script handler entries: the base constructor numbers each one from a
 * file-wide counter, and the base destructor returns the handler to whichever script engine is
 * installed at that moment, for touch entries too.
 */
#include "foundation/script/ScriptHandlerEntry.h"

#include <new>

#include "foundation/script/ScriptEngineManager.h"

namespace stage2d {

namespace {
// Incremented before use, so the first entry gets id 1.
int s_newEntryId = 0;
}  // namespace

ScriptHandlerEntry::ScriptHandlerEntry(int handler) : _handler(handler), _entryId(++s_newEntryId) {}

ScriptHandlerEntry* ScriptHandlerEntry::create(int handler) {
    auto* entry = new (std::nothrow) ScriptHandlerEntry(handler);
    if (entry != nullptr) {
        entry->autorelease();
    }
    return entry;
}

ScriptHandlerEntry::~ScriptHandlerEntry() {
    if (_handler != 0) {
        // Without an installed engine there is nothing to give the handler back to, so the entry
        // just dies.
        if (ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine()) {
            engine->removeScriptHandler(_handler);
        }
        _handler = 0;
    }
}

TouchScriptHandlerEntry::TouchScriptHandlerEntry(int handler, bool isMultiTouches, int priority, bool swallowsTouches)
    : ScriptHandlerEntry(handler),
      _isMultiTouches(isMultiTouches),
      _priority(priority),
      _swallowsTouches(swallowsTouches) {}

TouchScriptHandlerEntry* TouchScriptHandlerEntry::create(int handler, bool isMultiTouches, int priority,
                                                         bool swallowsTouches) {
    auto* entry = new (std::nothrow) TouchScriptHandlerEntry(handler, isMultiTouches, priority, swallowsTouches);
    if (entry != nullptr) {
        entry->autorelease();
    }
    return entry;
}

}  // namespace stage2d
