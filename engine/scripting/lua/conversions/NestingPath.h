#pragma once
// The containers on the path from the outermost one being converted to the
// current one: bounds the depth of nested conversions and catches containers
// that contain themselves. A plain array, not a standard container: nothing in
// a conversion may hold a C++ object with a destructor while Lua runs.

#include <lua.hpp>

template <int Limit>
struct NestingPath {
    const void* items[Limit];
    int depth = 0;

    // False when `item` would nest deeper than Limit or is already on the path.
    bool enter(const void* item) {
        if (depth >= Limit) return false;
        for (int i = 0; i < depth; ++i)
            if (items[i] == item) return false;
        items[depth++] = item;
        return true;
    }
    void leave() { --depth; }

    // Steps into the table at `lo`, also making room on the Lua stack for the
    // next level (`slots` values). lua_checkstack reports a failure;
    // luaL_checkstack would long-jump over the caller's containers.
    bool enterTable(lua_State* L, int lo, int slots) {
        if (!lua_checkstack(L, slots)) return false;
        return enter(lua_topointer(L, lo));
    }
};
