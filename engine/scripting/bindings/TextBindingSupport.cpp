/*
 * Converts a font configuration between a Lua table and TTFConfig, in both directions. Reading
 * goes through two field helpers that leave the stack as they found it, and stores the glyph text
 * in the ScriptTTFConfig, whose inner config then points at that text. Writing builds a new table
 * and leaves it on top of the stack.
 */
#include "scripting/bindings/TextBindingSupport.h"

#include <cmath>

#include "foundation/base/NumberConversions.h"

namespace stage2d::bindings {

ScriptTTFConfig& ScriptTTFConfig::operator=(const ScriptTTFConfig& other) {
    config = other.config;
    customGlyphs = other.customGlyphs;
    // The copied config still points into the other object's string, so it is pointed at this
    // object's own copy; a null pointer stays null.
    config.customGlyphs = other.config.customGlyphs ? customGlyphs.c_str() : nullptr;
    return *this;
}

}  // namespace stage2d::bindings

namespace {

// The field's value when it is a number with no fraction.
bool integralField(lua_State* L, int table, const char* key, double* out) {
    lua_getfield(L, table, key);  // ... value
    bool integral = false;
    // lua_isnumber also accepts numeric strings, so "24" reads as 24. A value of 24.5 is written
    // to out but gives false, so callers must test the result first.
    if (lua_isnumber(L, -1)) {
        const double value = lua_tonumber(L, -1);
        integral = std::isfinite(value) && std::floor(value) == value;
        *out = value;
    }
    lua_pop(L, 1);
    return integral;
}

std::string textField(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);  // ... value
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t length = 0;
        // A number is turned into a string in place, which changes only the pushed copy and not
        // the table. The bytes are copied before the pop, after which Lua may free them.
        const char* bytes = lua_tolstring(L, -1, &length);
        text.assign(bytes, length);
    }
    lua_pop(L, 1);
    return text;
}

}  // namespace

bool luaval_to_ttfconfig(lua_State* L, int lo, stage2d::bindings::ScriptTTFConfig* outValue, const char*) {
    if (!L || !outValue || !lua_istable(L, lo)) return false;
    const int table = lua_absindex(L, lo);
    stage2d::TTFConfig& config = outValue->config;
    config = stage2d::TTFConfig();
    config.fontFilePath = textField(L, table, "fontFilePath");

    double number = 0;
    config.fontSize = integralField(L, table, "fontSize", &number) ? static_cast<float>(number) : 0.0f;

    lua_getfield(L, table, "glyphs");  // ... glyphs
    // The strict type test makes the string "2" count as no number and keep the default 1, while
    // the number 2.5 passes it, fails the integral test and gives 0.
    const bool glyphsIsNumber = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    int glyphs = 1;
    if (glyphsIsNumber) glyphs = integralField(L, table, "glyphs", &number) ? stage2d::saturateToInt32(number) : 0;
    config.glyphs = static_cast<stage2d::GlyphCollection>(glyphs);

    outValue->customGlyphs = textField(L, table, "customGlyphs");
    // Taken only after the string has its final text, since assigning to it can move the buffer. A
    // missing field gives an empty string here, not null.
    config.customGlyphs = outValue->customGlyphs.c_str();

    lua_getfield(L, table, "distanceFieldEnabled");  // ... flag
    // lua_toboolean alone would read any value but nil and false as true, even 0.
    config.distanceFieldEnabled = lua_isboolean(L, -1) && lua_toboolean(L, -1);
    lua_pop(L, 1);

    config.outlineSize = integralField(L, table, "outlineSize", &number) ? stage2d::saturateToInt32(number) : 0;
    return true;
}

void ttfconfig_to_luaval(lua_State* L, const stage2d::TTFConfig& config) {
    if (!L) return;
    lua_newtable(L);  // t
    lua_pushstring(L, config.fontFilePath.c_str());
    lua_setfield(L, -2, "fontFilePath");
    lua_pushnumber(L, config.fontSize);
    lua_setfield(L, -2, "fontSize");
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<int>(config.glyphs)));
    lua_setfield(L, -2, "glyphs");
    // Pushing a null pointer would push nil and leave the field out of the table.
    lua_pushstring(L, config.customGlyphs ? config.customGlyphs : "");
    lua_setfield(L, -2, "customGlyphs");
    lua_pushboolean(L, config.distanceFieldEnabled);
    lua_setfield(L, -2, "distanceFieldEnabled");
    lua_pushnumber(L, config.outlineSize);
    lua_setfield(L, -2, "outlineSize");
}
