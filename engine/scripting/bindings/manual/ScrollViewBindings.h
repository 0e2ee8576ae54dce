#pragma once
// The hand-written listener functions of the scroll, list and page views:
// "addEventListener" of "ccui.ScrollView", "ccui.ListView" and "ccui.PageView",
// and "addScrollViewEventListener" of "ccui.ListView".

struct lua_State;

// Stores them in the class tables; a class that is not registered is skipped.
void register_ui_scroll_manual(lua_State* L);
