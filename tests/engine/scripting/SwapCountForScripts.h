#pragma once
// Scripts read a counting view's swaps so far through a global function, so a
// handler can tell what was shown before it ran. The view is read through
// `view` at each call: a test that replaces its view keeps the function.

#include <lua.hpp>

template <class View>
void exposeSwapCount(lua_State* L, const char* name, View* const* view) {
    lua_pushlightuserdata(L, const_cast<View**>(view));
    lua_pushcclosure(
        L,
        [](lua_State* S) -> int {
            const auto* held = static_cast<View* const*>(lua_touserdata(S, lua_upvalueindex(1)));
            lua_pushinteger(S, (*held)->swaps);
            return 1;
        },
        1);
    lua_setglobal(L, name);
}
