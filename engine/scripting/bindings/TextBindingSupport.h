#pragma once
// The TrueType configuration as scripts write it: a table with "fontFilePath",
// "fontSize", "glyphs", "customGlyphs", "distanceFieldEnabled" and
// "outlineSize". The style flags cannot be set from a table.

#include <string>

#include <lua.hpp>

#include "text/font/TTFConfig.h"

namespace stage2d::bindings {

// A configuration read from a script with its own copy of the custom glyphs, so
// that the configuration never points into a script string that may be gone.
struct ScriptTTFConfig {
    TTFConfig config;
    std::string customGlyphs;

    ScriptTTFConfig() = default;
    ScriptTTFConfig(const ScriptTTFConfig& other) { *this = other; }
    ScriptTTFConfig& operator=(const ScriptTTFConfig& other);
    const TTFConfig& get() const { return config; }
};

}  // namespace stage2d::bindings

// False for a value that is not a table. Sizes and outline sizes with a
// fraction read as 0; a missing or non-numeric glyph set is 1.
bool luaval_to_ttfconfig(lua_State* L, int lo, stage2d::bindings::ScriptTTFConfig* outValue, const char* funcName = "");
void ttfconfig_to_luaval(lua_State* L, const stage2d::TTFConfig& config);
