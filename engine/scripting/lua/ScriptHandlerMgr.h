#pragma once
// Which script function (by function id) an engine object holds for which
// kind of callback. Bindings register here; the script engine looks handlers
// up when it delivers an event; an object's handlers go when the object goes
// (LuaEngine::removeScriptObjectByObject). Main thread only, no lock.

#include <map>
#include <utility>
#include <vector>

#include "foundation/script/ScriptHandlerType.h"

struct lua_State;

namespace stage2d {

class ScriptHandlerMgr {
public:
    using HandlerType = ScriptHandlerType;
    // (type, function id) in registration order.
    using HandlerPair = std::pair<HandlerType, int>;

    static ScriptHandlerMgr* getInstance();
    static void destroyInstance();
    // The registry when one exists, never making one: objects that go after
    // the registry was destroyed must not bring it back.
    static ScriptHandlerMgr* existingInstance() { return s_instance; }

    // Replaces the object's handler of that type (the old function id is
    // released). A null object changes nothing.
    void addObjectHandler(void* object, int handler, HandlerType handlerType);
    // Releases the first handler of that type, if any.
    void removeObjectHandler(void* object, HandlerType handlerType);
    // The function id, 0 when there is none.
    int getObjectHandler(void* object, HandlerType handlerType) const;
    // Releases every handler of the object and forgets it.
    void removeObjectAllHandlers(void* object);
    // A new per-object type for `handler`: one past the object's highest
    // custom type, EVENT_CUSTOM_BEGAN for the first. Custom types never
    // reuse a built-in number (scripts compare them against both).
    HandlerType addCustomHandler(void* object, int handler);

private:
    ScriptHandlerMgr() = default;

    std::map<void*, std::vector<HandlerPair>> _mapObjectHandlers;
    static ScriptHandlerMgr* s_instance;
};

// The global script class "ScriptHandlerMgr" (and the type
// "ScheduleHandlerDelegate"); the last registration of a new stack.
int register_script_handler_mgr(lua_State* L);

}  // namespace stage2d
