#pragma once
// The hand-written functions of the text-entry widgets: the text field's
// listener and the edit box's script handler.

struct lua_State;

// Stores "addEventListener" in "ccui.TextField".
void register_text_field_manual(lua_State* L);
// Stores "registerScriptEditBoxHandler" and "unregisterScriptEditBoxHandler"
// in "ccui.EditBox".
void register_edit_box_manual(lua_State* L);
