#include "scripting/bindings/manual/TextInputBindings.h"

#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "ui/editbox/EditBox.h"
#include "ui/textfield/TextField.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kEditBoxCountText =
    "%s function of EditBox  has wrong number of arguments: %d, was expecting %d\n";

// @script ccui.TextField:addEventListener
//   obj:addEventListener(listener: function)
//   calls listener(sender: ccui.TextField, kind: integer)
//   kinds TextField::EventType
//     ATTACH_WITH_IME: editing began (a click on the field)
//     DETACH_WITH_IME: editing ended (a click elsewhere, Return)
//     INSERT_TEXT: text was typed (sender:getString() has it)
//     DELETE_BACKWARD: a character was deleted (Backspace)
//   Replaces the listener set before.
int textFieldAddEventListener(lua_State* L) {
    auto* self = receiver<ui::TextField>(L, "ccui.TextField", "lua_stage2d_TextField_addEventListener");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) {
        return luaL_error(L,
                          "'addEventListener' function of TextField has wrong number of arguments: %d, was "
                          "expecting %d\n",
                          argc, 1);
    }
    const int handler = toluafix_ref_function(L, 2, 0);
    checkAlive(L, 1, self, "lua_stage2d_TextField_addEventListener");
    ScriptHandlerMgr::getInstance()->addCustomHandler(self, handler);
    self->addEventListener([handler](Ref* sender, ui::TextField::EventType type) {
        LuaEngine* engine = LuaEngine::existingInstance();
        // Id 0 (a listener given no function) runs nothing.
        if (engine == nullptr || handler == 0) return;
        LuaStack* stack = engine->getLuaStack();
        const CollectorPause pause(stack->getState());
        stack->pushObject(sender, "cc.Ref");
        stack->pushInt(static_cast<int>(type));
        stack->executeFunctionByHandler(handler, 2);
    });
    return 0;
}

// @script ccui.EditBox:registerScriptEditBoxHandler
//   obj:registerScriptEditBoxHandler(handler: function)
//   calls handler(event: string, box: ccui.EditBox)
//   Events: "began" (editing began), "changed" (the text changed), "ended" (editing ended), then
//   "return" right after every "ended", however the editing ended (Return, Tab, a click elsewhere),
//   so "return" does not tell that Return was pressed. Replaces the handler set before.
int editBoxRegisterScriptEditBoxHandler(lua_State* L) {
    auto* self = receiver<ui::EditBox>(L, "ccui.EditBox", "lua_stage2d_EditBox_registerScriptEditBoxHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return luaL_error(L, kEditBoxCountText, "ccui.EditBox:registerScriptEditBoxHandler", argc, 1);
    // The box keeps the id and releases it when it gets another or goes.
    const int handler = toluafix_ref_function(L, 2, 0);
    checkAlive(L, 1, self, "lua_stage2d_EditBox_registerScriptEditBoxHandler");
    self->registerScriptEditBoxHandler(handler);
    return 0;
}

// @script ccui.EditBox:unregisterScriptEditBoxHandler
//   obj:unregisterScriptEditBoxHandler()
int editBoxUnregisterScriptEditBoxHandler(lua_State* L) {
    auto* self = receiver<ui::EditBox>(L, "ccui.EditBox", "lua_stage2d_EditBox_unregisterScriptEditBoxHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return luaL_error(L, kEditBoxCountText, "ccui.EditBox:unregisterScriptEditBoxHandler", argc, 0);
    self->unregisterScriptEditBoxHandler();
    return 0;
}

}  // namespace

}  // namespace stage2d::bindings

void register_text_field_manual(lua_State* L) {
    using namespace stage2d::bindings;
    storeClassFunctions(L, "ccui.TextField", {{"addEventListener", textFieldAddEventListener}});
}

void register_edit_box_manual(lua_State* L) {
    using namespace stage2d::bindings;
    storeClassFunctions(L, "ccui.EditBox",
                        {{"registerScriptEditBoxHandler", editBoxRegisterScriptEditBoxHandler},
                         {"unregisterScriptEditBoxHandler", editBoxUnregisterScriptEditBoxHandler}});
}
