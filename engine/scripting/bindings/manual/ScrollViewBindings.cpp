#include "scripting/bindings/manual/ScrollViewBindings.h"

#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "ui/list/ListView.h"
#include "ui/page/PageView.h"
#include "ui/scroll/ScrollView.h"

namespace stage2d::bindings {

namespace {

// Runs script function `handler` with the sender (under its own class) and
// the event number; results are dropped and the stack keeps the height the
// bound call that fired the handler had.
void callUIEventHandler(int handler, Ref* sender, int event) {
    LuaEngine* engine = LuaEngine::existingInstance();
    // Id 0 (a listener given no function) runs nothing.
    if (engine == nullptr || handler == 0) return;
    LuaStack* stack = engine->getLuaStack();
    stack->pushObject(sender, "cc.Ref");
    stack->pushInt(event);
    stack->executeFunctionByHandler(handler, 2);
}

// The receiver and the script function's id once the count is checked (one
// argument, else the count text); the id is recorded against the receiver,
// which releases it when it goes.
template <class T>
T* takeListener(lua_State* L, const char* luaType, const char* bindingName, const char* countText, int* handler) {
    auto* self = receiver<T>(L, luaType, bindingName);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) {
        luaL_error(L, countText, argc, 1);
        return nullptr;
    }
    *handler = toluafix_ref_function(L, 2, 0);
    checkAlive(L, 1, self, bindingName);
    ScriptHandlerMgr::getInstance()->addCustomHandler(self, *handler);
    return self;
}

int scrollViewAddEventListener(lua_State* L) {
    int handler = 0;
    auto* self = takeListener<ui::ScrollView>(
        L, "ccui.ScrollView", "lua_stage2d_ScrollView_addEventListener",
        "'addEventListener' function of ScrollView has wrong number of arguments: %d, was expecting %d\n", &handler);
    self->addEventListener([handler](Ref* sender, ui::ScrollView::EventType event) {
        callUIEventHandler(handler, sender, static_cast<int>(event));
    });
    return 0;
}

int listViewAddEventListener(lua_State* L) {
    int handler = 0;
    auto* self = takeListener<ui::ListView>(
        L, "ccui.ListView", "lua_stage2d_ListView_addEventListener",
        "'addEventListener' function of ListView has wrong number of arguments: %d, was expecting %d\n", &handler);
    self->addEventListener([handler](Ref* sender, ui::ListView::EventType event) {
        callUIEventHandler(handler, sender, static_cast<int>(event));
    });
    return 0;
}

int listViewAddScrollViewEventListener(lua_State* L) {
    int handler = 0;
    auto* self = takeListener<ui::ListView>(
        L, "ccui.ListView", "lua_stage2d_ListView_addScrollViewEventListener",
        "'addScrollViewEventListener' function of ListView has wrong number of arguments: %d, was expecting %d\n",
        &handler);
    // The scroll view's (virtual) registration: a page view's own override runs.
    static_cast<ui::ScrollView*>(self)->addEventListener([handler](Ref* sender, ui::ScrollView::EventType event) {
        callUIEventHandler(handler, sender, static_cast<int>(event));
    });
    return 0;
}

int pageViewAddEventListener(lua_State* L) {
    int handler = 0;
    auto* self = takeListener<ui::PageView>(
        L, "ccui.PageView", "lua_stage2d_PageView_addEventListener",
        "'addEventListener' function of PageView has wrong number of arguments: %d, was expecting %d\n", &handler);
    self->addEventListener([handler](Ref* sender, ui::PageView::EventType event) {
        callUIEventHandler(handler, sender, static_cast<int>(event));
    });
    return 0;
}

}  // namespace

}  // namespace stage2d::bindings

void register_ui_scroll_manual(lua_State* L) {
    using namespace stage2d::bindings;
    storeClassFunctions(L, "ccui.PageView", {{"addEventListener", pageViewAddEventListener}});
    storeClassFunctions(L, "ccui.ScrollView", {{"addEventListener", scrollViewAddEventListener}});
    storeClassFunctions(L, "ccui.ListView",
                        {{"addEventListener", listViewAddEventListener},
                         {"addScrollViewEventListener", listViewAddScrollViewEventListener}});
}
