#pragma once
// Module "ccui": its generated classes and the hand-written functions that
// install script listeners on widgets, read and write margins as tables, and
// give focus listeners their script handlers.

struct lua_State;

// Registers module "ccui" into the global table, then the hand-written
// functions. Nothing when "_G" is not a table. Returns 1.
int open_ui_module(lua_State* L);

// Stores the hand-written functions in the classes of module "ccui" (and the
// focus listener's in "cc.EventListenerFocus"); a class that is not
// registered is skipped.
void register_ui_manual(lua_State* L);
