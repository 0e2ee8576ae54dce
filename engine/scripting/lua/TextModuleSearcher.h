#pragma once

struct lua_State;

namespace stage2d {

// Puts a text-only file searcher in place of Lua's own on `package.searchers`
// (its second entry in a new state). Lua's own finds a module on
// `package.path` and loads whatever the file holds, precompiled chunks
// included, and precompiled code can break the interpreter's memory safety.
// This one finds the file the same way (package.searchpath as it was when
// installed, so a script's replacement is not consulted) and loads it as
// text only: a chunk after a byte-order mark or a first "#" line is refused
// as well, with require's usual "error loading module" error.
void installTextModuleSearcher(lua_State* L);

}  // namespace stage2d
