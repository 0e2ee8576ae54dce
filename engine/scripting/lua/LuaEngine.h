#pragma once
// The engine's script engine: engine code reaches the scripts through the
// ScriptEngineProtocol interface and this class turns each engine event into
// one protected call of a script function, found in the handler registry (or
// named by the event), with the event's values pushed in a fixed order.
//
// One instance, made by getInstance and owned by the ScriptEngineManager once
// installed. Main thread only. Every delivery leaves the Lua stack empty.

#include <functional>
#include <string>

#include "foundation/script/ScriptEngineProtocol.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace stage2d {

class __NotificationCenter;
class Node;

class LuaEngine : public ScriptEngineProtocol {
public:
    // Makes the engine (and its stack) on the first call. The singleton is set
    // before the stack is made, so registrations that ask for it get it.
    static LuaEngine* getInstance();
    // The engine when one exists, never making one.
    static LuaEngine* existingInstance() { return s_defaultEngine; }

    ~LuaEngine() override;

    bool init();
    LuaStack* getLuaStack() { return _stack; }
    LuaStack* getStack() { return _stack; }

    ScriptType getScriptType() override { return ScriptType::LUA; }
    // Drops the object's proxy entry and all its handlers.
    void removeScriptObjectByObject(Ref* object) override;
    void removeScriptHandler(int handler) override;
    int reallocateScriptHandler(int handler) override;
    int executeString(const char* codes) override;
    int executeScriptFile(const char* filename) override;
    int executeGlobalFunction(const char* functionName) override;
    int sendEvent(ScriptEvent* event) override;
    bool handleAssert(const char* msg) override;
    // Calls the global "__onParseConfig"(type, text); false without it.
    bool parseConfig(ConfigType type, const std::string& str) override;

    void addSearchPath(const char* path);
    void addLuaLoader(lua_CFunction func);
    int reload(const char* moduleName);

    int executeNotificationEvent(__NotificationCenter* notificationCenter, const char* notificationName);
    int executeSchedule(int handler, float dt, Node* node = nullptr);
    // The event's name, then the source under `eventSourceClassName` (when not null).
    int executeEvent(int handler, const char* eventName, Ref* eventSource = nullptr,
                     const char* eventSourceClassName = nullptr);

    // Listener and view callbacks: `data` is a BasicScriptData {object, value}.
    int handleEvent(ScriptHandlerMgr::HandlerType type, void* data);
    // Table-view data-source callbacks; the reader takes the results.
    int handleEvent(ScriptHandlerMgr::HandlerType type, void* data, int numResults,
                    const std::function<void(lua_State*, int)>& func);

private:
    LuaEngine() = default;

    int handleNodeEvent(void* data);
    // A tapped menu item: its tap handler gets the item's tag and the item.
    int handleMenuClickedEvent(void* data);
    int handleCallFuncActionEvent(void* data);
    int handleScheduler(void* data);
    int handleTouchEvent(void* data);
    int handleTouchesEvent(void* data);
    int handleKeypadEvent(void* data);
    int handleAccelerometerEvent(void* data);
    int handleCommonEvent(void* data);
    int handleControlEvent(void* data);
    // Calls `handler` with the `numArgs` values on top, then empties the stack.
    int callHandler(int handler, int numArgs);

    LuaStack* _stack = nullptr;
    static LuaEngine* s_defaultEngine;
};

}  // namespace stage2d
