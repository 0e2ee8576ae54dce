/*
 * Keeps one lazily created manager that owns the script engine, and passes node events, action
 * events and failed assertions to that engine. The senders look the engine up through
 * installedScriptEngine, so they never create the manager. Payloads are built on the stack and
 * hold pointers to local values, so an engine must not keep them after sendEvent returns.
 */
#include "foundation/script/ScriptEngineManager.h"

#include <new>

namespace stage2d {

ScriptEngineManager* ScriptEngineManager::s_instance = nullptr;

ScriptEngineManager* ScriptEngineManager::getInstance() {
    if (s_instance == nullptr) {
        // A failed allocation yields null instead of throwing, and the next call tries again.
        s_instance = new (std::nothrow) ScriptEngineManager();
    }
    return s_instance;
}

void ScriptEngineManager::destroyInstance() {
    // Forget the manager before deleting it, so that objects freed by the
    // engine's destruction find no half-destroyed engine to tell.
    ScriptEngineManager* manager = s_instance;
    s_instance = nullptr;
    delete manager;
}

ScriptEngineManager::~ScriptEngineManager() { removeScriptEngine(); }

void ScriptEngineManager::setScriptEngine(ScriptEngineProtocol* scriptEngine) {
    // Without this check, reinstalling the current engine would delete it and then store the
    // dangling pointer.
    if (_scriptEngine == scriptEngine) {
        return;
    }
    removeScriptEngine();
    _scriptEngine = scriptEngine;
}

void ScriptEngineManager::removeScriptEngine() {
    ScriptEngineProtocol* engine = _scriptEngine;
    // Cleared before the delete, so code run by the engine's destructor finds no engine installed.
    _scriptEngine = nullptr;
    delete engine;
}

ScriptEngineProtocol* ScriptEngineManager::installedScriptEngine() {
    return s_instance ? s_instance->_scriptEngine : nullptr;
}

ScriptType ScriptEngineManager::currentScriptType() {
    ScriptEngineProtocol* engine = installedScriptEngine();
    return engine ? engine->getScriptType() : ScriptType::NONE;
}

namespace {

ScriptEngineProtocol* installedEngine() { return ScriptEngineManager::installedScriptEngine(); }

int sendNodeEvent(ScriptEngineProtocol* engine, Node* node, int action) {
    // The payload carries the address of this function's own copy of action.
    ScriptObjectEventData data(node, &action);
    ScriptEvent event(ScriptEventKind::NODE, &data);
    return engine->sendEvent(&event);
}

}  // namespace

void ScriptEngineManager::sendNodeEventToLua(Node* node, int action) {
    if (ScriptEngineProtocol* engine = installedEngine()) {
        sendNodeEvent(engine, node, action);
    }
}

bool ScriptEngineManager::sendNodeEventToJS(Node* node, int action) {
    ScriptEngineProtocol* engine = installedEngine();
    if (engine == nullptr) {
        return false;
    }
    // A call that came from a script is not echoed back to it. The flag is cleared here, so it
    // suppresses one event and the next one is sent.
    if (engine->isCalledFromScript()) {
        engine->setCalledFromScript(false);
        return false;
    }
    return sendNodeEvent(engine, node, action) != 0;
}

bool ScriptEngineManager::sendNodeEventToJSExtended(Node* node, int action) {
    ScriptEngineProtocol* engine = installedEngine();
    // Unlike sendNodeEventToJS, this leaves the called-from-script flag set, so a later check
    // still sees it.
    if (engine == nullptr || engine->isCalledFromScript()) {
        return false;
    }
    return sendNodeEvent(engine, node, action) != 0;
}

bool ScriptEngineManager::sendActionEventToJS(Action* action, int eventType, void* param) {
    ScriptEngineProtocol* engine = installedEngine();
    if (engine == nullptr) {
        return false;
    }
    // Sent without consulting the called-from-script flag; param is passed through untouched.
    ActionEventData data(action, &eventType, param);
    ScriptEvent event(ScriptEventKind::ACTION, &data);
    return engine->sendEvent(&event) != 0;
}

bool cc_assert_script_compatible(const char* message) {
    ScriptEngineProtocol* engine = installedEngine();
    // Without an engine this answers false, and handleAssert is not reached.
    return engine != nullptr && engine->handleAssert(message);
}

}  // namespace stage2d
