#pragma once

struct lua_State;

// The hand-written functions of cc.ScrollView (setDelegate and the script
// handlers) and cc.TableView (setDelegate, setDataSource, create and the
// script handlers). Run by register_extension_manual_bindings; a class that
// is not registered is skipped.
void registerExtensionViewBindings(lua_State* L);
