#pragma once
// Conversions of the deprecated boxed containers (__Array, __Dictionary and the
// boxed scalars) that older script interfaces still pass.

#include <lua.hpp>

namespace stage2d {
class __Array;
class __Dictionary;
}  // namespace stage2d

// A new autoreleased __Array of the table's entries (nested tables become
// nested containers); an empty table leaves *ret untouched. Tables nested
// deeper than kMaxScriptTableDepth, or containing themselves, are refused
// (false, *ret untouched), as the value conversions refuse them.
bool luaval_to_array(lua_State* L, int lo, stage2d::__Array** ret, const char* funcName = "");
// A new autoreleased __Dictionary, or null when no key was a string or number.
bool luaval_to_dictionary(lua_State* L, int lo, stage2d::__Dictionary** ret, const char* funcName = "");
// Script arguments 2 to argc + 1 as a new autoreleased __Array.
bool luavals_variadic_to_array(lua_State* L, int argc, stage2d::__Array** ret);

// Objects with a script type are pushed as proxies and retained once more for
// the script side; the boxed kinds become plain Lua values. A nested container
// deeper than kMaxPushedValueDepth, or one already being pushed (a container
// that contains itself), is left out of its parent.
void array_to_luaval(lua_State* L, stage2d::__Array* inValue);
void dictionary_to_luaval(lua_State* L, stage2d::__Dictionary* dict);
