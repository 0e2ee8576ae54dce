#pragma once
// The table "utils" of module "cc": captureScreen(handler, fileName) and
// findChildren(node, pattern), called with a colon on the table
// (cc.utils:captureScreen(...)), so their arguments start at index 2.

struct lua_State;

int register_cc_utils(lua_State* L);
