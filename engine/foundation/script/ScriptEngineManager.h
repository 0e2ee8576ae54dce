#pragma once

#include "foundation/script/ScriptEngineProtocol.h"

namespace stage2d {

class Node;
class Action;

// Holds the installed script engine, which it owns. Main thread only.
class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    // Deletes the engine and the manager; a later getInstance starts afresh.
    static void destroyInstance();

    ~ScriptEngineManager();

    ScriptEngineManager(const ScriptEngineManager&) = delete;
    ScriptEngineManager& operator=(const ScriptEngineManager&) = delete;

    ScriptEngineProtocol* getScriptEngine() const { return _scriptEngine; }
    // Takes ownership; replacing an engine deletes the old one, installing the
    // same one again does nothing.
    void setScriptEngine(ScriptEngineProtocol* scriptEngine);
    void removeScriptEngine();

    // The installed engine, or null, without creating the manager: objects
    // destroyed after destroyInstance must not bring it back.
    static ScriptEngineProtocol* installedScriptEngine();
    // The kind of the installed engine, NONE without one. Objects record it
    // when they are built.
    static ScriptType currentScriptType();

    // The following expect an installed engine; without one they do nothing
    // and answer false.
    static void sendNodeEventToLua(Node* node, int action);
    static bool sendNodeEventToJS(Node* node, int action);
    static bool sendNodeEventToJSExtended(Node* node, int action);
    static bool sendActionEventToJS(Action* action, int eventType, void* param);

private:
    ScriptEngineManager() = default;

    static ScriptEngineManager* s_instance;
    ScriptEngineProtocol* _scriptEngine = nullptr;
};

// True when an engine is installed and reported the failed assertion itself.
bool cc_assert_script_compatible(const char* message);

}  // namespace stage2d
