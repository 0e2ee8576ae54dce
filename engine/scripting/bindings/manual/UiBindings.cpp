#include "scripting/bindings/manual/UiBindings.h"

#include "core/base/EventListenerFocus.h"
#include "register_ccui_module.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/ScrollViewBindings.h"
#include "scripting/bindings/manual/TextInputBindings.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "ui/button/CheckBox.h"
#include "ui/button/RadioButton.h"
#include "ui/layout/LayoutParameter.h"
#include "ui/slider/Slider.h"
#include "ui/widget/Widget.h"

namespace stage2d::bindings {

namespace {

using Kind = ScriptHandlerMgr::HandlerType;

LuaStack* engineStack() {
    LuaEngine* engine = LuaEngine::existingInstance();
    return engine != nullptr ? engine->getLuaStack() : nullptr;
}

// The script function's calls: the sender (under its own class), then the
// integers given; results are dropped and the stack keeps the height the
// bound call that fired the listener had.
template <class... Ints>
void callScript(int handler, Ref* sender, const char* fallbackType, Ints... values) {
    LuaStack* stack = engineStack();
    // Id 0 (a listener given no function) runs nothing.
    if (stack == nullptr || handler == 0) return;
    const CollectorPause pause(stack->getState());  // pushed from the widget's report
    stack->pushObject(sender, fallbackType);
    (stack->pushInt(values), ...);
    stack->executeFunctionByHandler(handler, 1 + static_cast<int>(sizeof...(values)));
}

// Keeps the script function at position 2 and records its id against the
// object, which releases it when it goes. The id of a non-function is 0.
int keepFunction(lua_State* L, void* object) {
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addCustomHandler(object, handler);
    return handler;
}

// The listener functions take exactly one argument.
bool oneArgument(lua_State* L, const char* countText) {
    const int argc = lua_gettop(L) - 1;
    if (argc == 1) return true;
    luaL_error(L, countText, argc, 1);
    return false;
}

// @script ccui.Widget:addTouchEventListener
//   obj:addTouchEventListener(listener: function)
//   calls listener(sender: ccui.Widget, kind: integer)
//   kinds Widget::TouchEventType
//     BEGAN: a touch (the left mouse button) began on the widget
//     MOVED: the touch moved
//     ENDED: the touch ended on the widget (a click)
//     CANCELED: the touch ended outside the widget, or was cancelled
//   Only for a widget with touches enabled (buttons, check boxes and sliders have them;
//   widget:setTouchEnabled(true) for others). Replaces the listener set before.
int widgetAddTouchEventListener(lua_State* L) {
    auto* self = receiver<ui::Widget>(L, "ccui.Widget", "lua_stage2d_Widget_addTouchEventListener");
    if (!oneArgument(L,
                     "'addTouchEventListener' function of Widget has wrong number of arguments: %d, was "
                     "expecting %d\n")) {
        return 0;
    }
    const int handler = keepFunction(L, self);
    self->addTouchEventListener([handler](Ref* sender, ui::Widget::TouchEventType type) {
        callScript(handler, sender, "cc.Ref", static_cast<int>(type));
    });
    return 0;
}

// @script ccui.Widget:addClickEventListener
//   obj:addClickEventListener(listener: function)
//   calls listener(sender: ccui.Widget)
//   Called when a touch that began on the widget ends on it. Replaces the listener set before.
int widgetAddClickEventListener(lua_State* L) {
    auto* self = receiver<ui::Widget>(L, "ccui.Widget", "lua_stage2d_Widget_addClickEventListener");
    if (!oneArgument(L,
                     "'addClickEventListener' function of Widget has wrong number of arguments: %d, was "
                     "expecting %d\n")) {
        return 0;
    }
    const int handler = keepFunction(L, self);
    self->addClickEventListener([handler](Ref* sender) { callScript(handler, sender, "cc.Ref"); });
    return 0;
}

// @script ccui.CheckBox:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(sender: ccui.CheckBox, kind: integer)
//   kinds CheckBox::EventType
//     SELECTED: a click checked it
//     UNSELECTED: a click cleared it
//   setSelected from a script sends nothing. Replaces the listener set before.
int checkBoxAddEventListener(lua_State* L) {
    auto* self = receiver<ui::CheckBox>(L, "ccui.CheckBox", "lua_stage2d_CheckBox_addEventListener");
    if (!oneArgument(L,
                     "'addEventListener' function of CheckBox has wrong number of arguments: %d, was "
                     "expecting %d\n")) {
        return 0;
    }
    const int handler = keepFunction(L, self);
    self->addEventListener([handler](Ref* sender, ui::CheckBox::EventType type) {
        callScript(handler, sender, "cc.Ref", static_cast<int>(type));
    });
    return 0;
}

// @script ccui.RadioButton:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(sender: ccui.RadioButton, kind: integer)
//   kinds RadioButton::EventType
//     SELECTED: the button was selected
//     UNSELECTED: the button was cleared
int radioButtonAddEventListener(lua_State* L) {
    auto* self = receiver<ui::RadioButton>(L, "ccui.RadioButton", "lua_stage2d_RadioButton_addEventListener");
    if (!oneArgument(L,
                     "'addEventListener' function of RadioButton has wrong number of arguments: %d, was "
                     "expecting %d\n")) {
        return 0;
    }
    const int handler = keepFunction(L, self);
    self->addEventListener([handler](ui::RadioButton* sender, ui::RadioButton::EventType type) {
        callScript(handler, sender, "ccui.RadioButton", static_cast<int>(type));
    });
    return 0;
}

// @script ccui.RadioButtonGroup:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(selected: ccui.RadioButton, index: integer, kind: integer)
//   kinds RadioButtonGroup::EventType
//     SELECT_CHANGED: another button of the group was selected (index from 0)
int radioButtonGroupAddEventListener(lua_State* L) {
    auto* self =
        receiver<ui::RadioButtonGroup>(L, "ccui.RadioButtonGroup", "lua_stage2d_RadioButtonGroup_addEventListener");
    if (!oneArgument(L,
                     "'addEventListener' function of RadioButtonGroup has wrong number of arguments: %d, was "
                     "expecting %d\n")) {
        return 0;
    }
    const int handler = keepFunction(L, self);
    self->addEventListener([handler](ui::RadioButton* selected, int index, ui::RadioButtonGroup::EventType type) {
        callScript(handler, selected, "ccui.RadioButton", index, static_cast<int>(type));
    });
    return 0;
}

// @script ccui.Slider:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(sender: ccui.Slider, kind: integer)
//   kinds Slider::EventType
//     PERCENT_CHANGED: the percent changed by a drag or a click on the bar (sender:getPercent())
//     BALL_DOWN: the ball was pressed
//     BALL_UP: the ball was released
//     BALL_CANCEL: the press was cancelled
//   setPercent from a script sends nothing. Replaces the listener set before.
int sliderAddEventListener(lua_State* L) {
    auto* self = receiver<ui::Slider>(L, "ccui.Slider", "lua_stage2d_Slider_addEventListener");
    if (!oneArgument(L,
                     "'addEventListener' function of Slider has wrong number of arguments: %d, was "
                     "expecting %d\n")) {
        return 0;
    }
    const int handler = keepFunction(L, self);
    self->addEventListener([handler](Ref* sender, ui::Slider::EventType type) {
        callScript(handler, sender, "cc.Ref", static_cast<int>(type));
    });
    return 0;
}

// --- margins -------------------------------------------------------------------------------------

// @script ccui.LayoutParameter:setMargin
//   obj:setMargin(margin: {left, top, right, bottom})
//   Missing fields count as 0.
int layoutParameterSetMargin(lua_State* L) {
    auto* self = receiver<ui::LayoutParameter>(L, "ccui.LayoutParameter", "lua_stage2d_LayoutParameter_setMargin");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) {
        return luaL_error(L,
                          "'setMargin' function of LayoutParameter has wrong number of arguments: %d, was "
                          "expecting %d\n",
                          argc, 1);
    }
    float sides[4] = {0, 0, 0, 0};
    const char* keys[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        lua_pushstring(L, keys[i]);
        lua_gettable(L, 2);
        if (!lua_isnil(L, -1)) sides[i] = static_cast<float>(lua_tonumberx(L, -1, nullptr));
        lua_pop(L, 1);
    }
    self->setMargin(ui::Margin(sides[0], sides[1], sides[2], sides[3]));
    return 0;
}

// @script ccui.LayoutParameter:getMargin
//   obj:getMargin() -> {left, top, right, bottom}
int layoutParameterGetMargin(lua_State* L) {
    auto* self = receiver<ui::LayoutParameter>(L, "ccui.LayoutParameter", "lua_stage2d_LayoutParameter_getMargin");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) {
        return luaL_error(L,
                          "'getMargin' function of LayoutParameter has wrong number of arguments: %d, was "
                          "expecting %d\n",
                          argc, 0);
    }
    const ui::Margin margin = self->getMargin();
    lua_newtable(L);
    const std::pair<const char*, float> sides[4] = {
        {"left", margin.left}, {"top", margin.top}, {"right", margin.right}, {"bottom", margin.bottom}};
    for (const auto& [key, value] : sides) {
        lua_pushstring(L, key);
        lua_pushnumber(L, static_cast<lua_Number>(value));
        lua_rawset(L, -3);
    }
    return 1;
}

// --- focus listeners -----------------------------------------------------------------------------

constexpr const char* kFocusCountText = "%s has wrong number of arguments: %d, was expecting %d\n";

void pushWidget(lua_State* L, ui::Widget* widget) {
    if (widget == nullptr) {
        lua_pushnil(L);
        return;
    }
    toluafix_pushusertype_ccobject(L, static_cast<int>(widget->_ID), &widget->_luaID, widget, "ccui.Widget");
}

// The listener's focus callback runs script function `handler` with the
// widget losing focus and the widget getting it.
void forwardFocus(EventListenerFocus* listener, int handler) {
    listener->focusChanged = [handler](ui::Widget* lost, ui::Widget* gained) {
        LuaStack* stack = engineStack();
        if (stack == nullptr || handler == 0) return;
        lua_State* S = stack->getState();
        const CollectorPause pause(S);
        pushWidget(S, lost);
        pushWidget(S, gained);
        stack->executeFunctionByHandler(handler, 2);
    };
}

// @script cc.EventListenerFocus:create
//   cc.EventListenerFocus:create() -> cc.EventListenerFocus
int focusListenerCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return luaL_error(L, kFocusCountText, "cc.EventListenerFocus:create", argc, 0);
    EventListenerFocus* listener = EventListenerFocus::create();
    if (listener == nullptr) return 0;
    object_to_luaval(L, "cc.EventListenerFocus", listener);
    return 1;
}

// @script cc.EventListenerFocus:registerScriptHandler
//   obj:registerScriptHandler(handler: function)
//   calls handler(lost: ccui.Widget or nil, gained: ccui.Widget or nil)
//   Called when the widget focus moves. No kind argument.
int focusListenerRegisterScriptHandler(lua_State* L) {
    auto* self = receiver<EventListenerFocus>(L, "cc.EventListenerFocus",
                                              "tolua_stage2d_EventListenerFocus_registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return luaL_error(L, kFocusCountText, "cc.EventListenerFocus:registerScriptHandler", argc, 1);
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, Kind::EVENT_FOCUS);
    forwardFocus(self, handler);
    return 0;
}

// @script cc.EventListenerFocus:clone
//   obj:clone() -> cc.EventListenerFocus
//   A new listener with the same handler.
int focusListenerClone(lua_State* L) {
    auto* self = receiver<EventListenerFocus>(L, "cc.EventListenerFocus", "lua_stage2d_EventListenerFocus_clone");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return luaL_error(L, kFocusCountText, "cc.EventListenerFocus:clone", argc, 0);
    EventListenerFocus* copy = EventListenerFocus::create();
    if (copy == nullptr) return 0;
    const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(self, Kind::EVENT_FOCUS);
    LuaEngine* engine = LuaEngine::existingInstance();
    if (handler != 0 && engine != nullptr) {
        const int second = engine->reallocateScriptHandler(handler);
        if (second > 0) {
            ScriptHandlerMgr::getInstance()->addObjectHandler(copy, second, Kind::EVENT_FOCUS);
            forwardFocus(copy, second);
        }
    }
    object_to_luaval(L, "cc.EventListenerFocus", copy);
    return 1;
}

}  // namespace

}  // namespace stage2d::bindings

void register_ui_manual(lua_State* L) {
    using namespace stage2d::bindings;
    storeClassFunctions(L, "ccui.Widget",
                        {{"addTouchEventListener", widgetAddTouchEventListener},
                         {"addClickEventListener", widgetAddClickEventListener}});
    storeClassFunctions(L, "ccui.CheckBox", {{"addEventListener", checkBoxAddEventListener}});
    storeClassFunctions(L, "ccui.RadioButton", {{"addEventListener", radioButtonAddEventListener}});
    storeClassFunctions(L, "ccui.RadioButtonGroup", {{"addEventListener", radioButtonGroupAddEventListener}});
    storeClassFunctions(L, "ccui.Slider", {{"addEventListener", sliderAddEventListener}});
    register_text_field_manual(L);
    register_ui_scroll_manual(L);
    storeClassFunctions(L, "ccui.LayoutParameter",
                        {{"setMargin", layoutParameterSetMargin}, {"getMargin", layoutParameterGetMargin}});
    register_edit_box_manual(L);
}

int open_ui_module(lua_State* L) {
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        register_ccui_module(L);
        register_ui_manual(L);
        using namespace stage2d::bindings;
        storeClassFunctions(L, "cc.EventListenerFocus",
                            {{"create", focusListenerCreate},
                             {"registerScriptHandler", focusListenerRegisterScriptHandler},
                             {"clone", focusListenerClone}});
    }
    lua_pop(L, 1);
    return 1;
}
