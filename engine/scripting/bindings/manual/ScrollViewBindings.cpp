#include "scripting/bindings/manual/ScrollViewBindings.h"

#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CollectorPause.h"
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
    const CollectorPause pause(stack->getState());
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

// @script ccui.ScrollView:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(sender: ccui.ScrollView, kind: integer)
//   kinds ScrollView::EventType
//     SCROLL_TO_TOP: the content reached its top edge
//     SCROLL_TO_BOTTOM: the content reached its bottom edge
//     SCROLL_TO_LEFT: the content reached its left edge
//     SCROLL_TO_RIGHT: the content reached its right edge
//     SCROLLING: the content moved (a drag, a fling or an auto-scroll)
//     BOUNCE_TOP: it bounced back at the top
//     BOUNCE_BOTTOM: it bounced back at the bottom
//     BOUNCE_LEFT: it bounced back at the left
//     BOUNCE_RIGHT: it bounced back at the right
//     CONTAINER_MOVED: the inner container moved
//     AUTOSCROLL_ENDED: a timed scroll (scrollToBottom, ...) ended
//   Replaces the listener set before.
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

// @script ccui.ListView:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(sender: ccui.ListView, kind: integer)
//   kinds ListView::EventType
//     ON_SELECTED_ITEM_START: a touch began on an item (sender:getCurSelectedIndex() is its index, from 0)
//     ON_SELECTED_ITEM_END: the touch on the item ended (a tap)
//   The scroll events come through addScrollViewEventListener. Replaces the listener set before.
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

// @script ccui.ListView:addScrollViewEventListener
//   obj:addScrollViewEventListener(listener: function)
//   calls listener(sender: ccui.ListView, kind: integer)
//   kinds ScrollView::EventType
//   The list's scroll events, numbered as ccui.ScrollView:addEventListener's.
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

// @script ccui.PageView:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(sender: ccui.PageView, kind: integer)
//   kinds PageView::EventType
//     TURNING: the view settled on a page after a turn (sender:getCurrentPageIndex(), from 0)
//   Replaces the listener set before.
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
