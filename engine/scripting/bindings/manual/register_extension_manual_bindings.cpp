#include "scripting/bindings/manual/register_extension_manual_bindings.h"
#include "foundation/base/NumberConversions.h"

#include <memory>
#include <new>

#include "foundation/base/NumberConversions.h"
#include "network/AssetsManager.h"
#include "network/AssetsManagerEx.h"
#include "network/EventListenerAssetsManagerEx.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/ExtensionViewBindings.h"
#include "scripting/bindings/manual/HeldScriptFunction.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d::bindings {

namespace {

using Kind = ScriptHandlerMgr::HandlerType;
using extension::AssetsManager;
using extension::AssetsManagerEx;
using extension::EventAssetsManagerEx;
using extension::EventListenerAssetsManagerEx;

int wrongCount(lua_State* L, const char* format, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, format, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// The package updater's script delegate: each report goes to the script
// function registered for this delegate under the report's kind. It lives as
// the updater's user object; the updater only points at it.
class LuaAssetsManagerDelegateProtocol : public Ref, public extension::AssetsManagerDelegateProtocol {
public:
    // Scripts never see the delegate, so the engine does not drop its
    // handlers when it goes: it does so itself.
    ~LuaAssetsManagerDelegateProtocol() override {
        if (ScriptHandlerMgr* registry = ScriptHandlerMgr::existingInstance()) registry->removeObjectAllHandlers(this);
    }

    void onProgress(int percent) override { deliver(Kind::ASSETSMANAGER_PROGRESS, &percent); }
    void onSuccess() override {
        int none = 0;
        deliver(Kind::ASSETSMANAGER_SUCCESS, &none);
    }
    void onError(int errorCode) override { deliver(Kind::ASSETSMANAGER_ERROR, &errorCode); }

private:
    void deliver(Kind kind, int* value) {
        LuaEngine* engine = LuaEngine::existingInstance();
        if (engine == nullptr) return;
        BasicScriptData data(this, value);
        engine->handleEvent(kind, &data);
    }
};

// @script cc.AssetsManager:setDelegate
//   obj:setDelegate(handler: function, kind: integer)
//   kinds ScriptHandlerType from ASSETSMANAGER_PROGRESS
//     ASSETSMANAGER_PROGRESS: handler(percent) while the package downloads
//     ASSETSMANAGER_SUCCESS: handler() when it is installed
//     ASSETSMANAGER_ERROR: handler(errorCode) when the update failed
//   The kind is counted from the progress handler (0, 1, 2); any other keeps nothing.
// cc.AssetsManager:setDelegate(handler, offset): offsets 0, 1 and 2 register
// the progress, success and error handlers; any other offset keeps nothing.
int assetsManagerSetDelegate(lua_State* L) {
    auto* self = receiver<AssetsManager>(L, "cc.AssetsManager", "setDelegate");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) {
        return wrongCount(L, "%s has wrong number of arguments: %d, was expecting %d\n", "cc.AssetsManager:setDelegate",
                          argc, 2);
    }
    // A huge or NaN offset truncates to the integer minimum, which keeps nothing.
    const int offset = stage2d::truncateToInt32(tolua_tonumber(L, 3, 0));
    if (offset < 0 || offset > 2) return 0;
    auto* delegate = dynamic_cast<LuaAssetsManagerDelegateProtocol*>(self->getDelegate());
    if (delegate == nullptr) {
        delegate = new (std::nothrow) LuaAssetsManagerDelegateProtocol();
        if (delegate == nullptr) return 0;
        self->setUserObject(delegate);
        self->setDelegate(delegate);
        delegate->release();
    }
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(
        delegate, handler, static_cast<Kind>(static_cast<int>(Kind::ASSETSMANAGER_PROGRESS) + offset));
    return 0;
}

// @script cc.EventListenerAssetsManagerEx:create
//   cc.EventListenerAssetsManagerEx:create(manager: cc.AssetsManagerEx, handler: function) -> listener or nil
//   calls handler(event: cc.EventAssetsManagerEx)
//   Hears the manager's update events (event:getEventCode(), getPercent(), getMessage(), ...); add it
//   with the event dispatcher's addEventListenerWithFixedPriority(listener, 1). Nil without a manager.
// cc.EventListenerAssetsManagerEx:create(manager, handler): a listener whose
// callback hands each event to the script function. The function is held by
// the callback and released with its last copy; a listener made for anything
// but a live manager is nil.
int listenerCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount(L, "%s has wrong number of arguments: %d, was expecting %d \n", "create", argc, 2);
    AssetsManagerEx* manager = nullptr;
    if (!luaval_to_object<AssetsManagerEx>(L, 2, "cc.AssetsManagerEx", &manager) || manager == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    EventListenerAssetsManagerEx* listener = nullptr;
    {
        auto held = std::make_shared<HeldScriptFunction>(toluafix_ref_function(L, 3, 0));
        listener = EventListenerAssetsManagerEx::create(manager, [held](EventAssetsManagerEx* event) {
            LuaEngine* engine = LuaEngine::existingInstance();
            if (held->handler() == 0 || engine == nullptr) return;
            LuaStack* stack = engine->getLuaStack();
            const CollectorPause pause(stack->getState());
            object_to_luaval(stack->getState(), "cc.EventAssetsManagerEx", event);
            stack->executeFunctionByHandler(held->handler(), 1);
        });
    }
    object_to_luaval(L, "cc.EventListenerAssetsManagerEx", listener);
    return 1;
}

}  // namespace

}  // namespace stage2d::bindings

int register_extension_manual_bindings(lua_State* L) {
    if (L == nullptr) return 0;
    stage2d::bindings::storeClassFunctions(L, "cc.AssetsManager",
                                           {{"setDelegate", stage2d::bindings::assetsManagerSetDelegate}});
    registerExtensionViewBindings(L);
    stage2d::bindings::storeClassFunctions(L, "cc.EventListenerAssetsManagerEx",
                                           {{"create", stage2d::bindings::listenerCreate}});
    return 0;
}
