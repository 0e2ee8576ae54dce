#pragma once

#include <string>

#include "foundation/script/ScriptEvent.h"

namespace stage2d {

class Ref;

// The one interface through which engine code reaches the scripting layer,
// so that nothing below it knows which language runs the game. The installed
// engine lives in ScriptEngineManager.
class ScriptEngineProtocol {
public:
    // Kinds of configuration text handed to parseConfig.
    enum class ConfigType : int { NONE = 0 };

    ScriptEngineProtocol() = default;
    virtual ~ScriptEngineProtocol() = default;

    ScriptEngineProtocol(const ScriptEngineProtocol&) = delete;
    ScriptEngineProtocol& operator=(const ScriptEngineProtocol&) = delete;

    virtual ScriptType getScriptType() { return ScriptType::NONE; }

    // Told when an object the script side knows about is destroyed.
    virtual void removeScriptObjectByObject(Ref* object) = 0;
    // Drops a script function reference.
    virtual void removeScriptHandler(int handler) {}
    // A second reference to the same script function; 0 when there is none.
    virtual int reallocateScriptHandler(int handler) { return 0; }

    virtual int executeString(const char* codes) = 0;
    virtual int executeScriptFile(const char* filename) = 0;
    virtual int executeGlobalFunction(const char* functionName) = 0;

    // 0 when nothing handled the event.
    virtual int sendEvent(ScriptEvent* event) = 0;
    // True when the engine reported the failed assertion itself.
    virtual bool handleAssert(const char* message) = 0;

    virtual void setCalledFromScript(bool callFromScript) {}
    // True while the engine calls native code on behalf of a script.
    virtual bool isCalledFromScript() { return false; }

    virtual bool parseConfig(ConfigType type, const std::string& str) = 0;

    // Told just before a reference-counted object is deleted, for an engine
    // of kind PROXY only.
    virtual void removeObjectProxy(Ref* object) {}
    virtual void garbageCollect() {}
};

}  // namespace stage2d
