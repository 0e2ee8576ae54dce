#include "scripting/bindings/manual/LabelBindings.h"

#include <string>

#include "foundation/base/NumberConversions.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/TextBindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "text/label/Label.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kScriptName = "cc.Label:createWithTTF";
constexpr const char* kFunctionName = "lua_stage2d_Label_createWithTTF";
constexpr const char* kCountMessage3 = "%s has wrong number of arguments: %d, was expecting %d\n ";

bool isTextOrNil(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TNIL;
}

// Whether the call has the shape of the file form: the class itself, then
// text, font file, size and at most a size table and two numbers.
bool isFileForm(lua_State* L, int argc) {
    if (argc < 3 || argc > 6) return false;
    lua_getglobal(L, "cc");  // ... cc
    bool classItself = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "Label");  // ... cc Label
        classItself = lua_rawequal(L, 1, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (!classItself || !isTextOrNil(L, 2) || !isTextOrNil(L, 3) || lua_type(L, 4) != LUA_TNUMBER) return false;
    if (argc >= 4 && !lua_istable(L, 5)) return false;
    if (argc >= 5 && lua_type(L, 6) != LUA_TNUMBER) return false;
    if (argc >= 6 && lua_type(L, 7) != LUA_TNUMBER) return false;
    return true;
}

int truncatedArgument(lua_State* L, int index, int fallback) {
    return lua_isnoneornil(L, index) ? fallback : saturateToInt32(lua_tonumber(L, index));
}

// @script cc.Label:createWithTTF
//   cc.Label:createWithTTF(text: string, fontFile: string, fontSize: number) -> cc.Label or nil
//   cc.Label:createWithTTF(text: string, fontFile: string, fontSize: number, dimensions: {width, height},
//       hAlignment: integer, vAlignment: integer) -> cc.Label or nil
//   cc.Label:createWithTTF(config: {fontFilePath, fontSize, ...}, text: string) -> cc.Label or nil
//   cc.Label:createWithTTF(config: {fontFilePath, fontSize, ...}, text: string, hAlignment: integer,
//       maxLineWidth: integer) -> cc.Label or nil
//   A label in a TrueType font file (found through the search paths); nil when the font cannot be read.
//   Alignments: horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom.
int labelCreateWithTTF(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        Label* label = nullptr;
        if (isFileForm(L, argc)) {
            const std::string text = lua_isnil(L, 2) ? "" : lua_tostring(L, 2);
            const std::string fontFile = lua_isnil(L, 3) ? "" : lua_tostring(L, 3);
            const float fontSize = static_cast<float>(lua_tonumber(L, 4));
            Size dimensions;
            if (argc >= 4) luaval_to_size(L, 5, &dimensions, kScriptName);
            const auto hAlignment = static_cast<TextHAlignment>(truncatedArgument(L, 6, 0));
            const auto vAlignment = static_cast<TextVAlignment>(truncatedArgument(L, 7, 0));
            label = Label::createWithTTF(text, fontFile, fontSize, dimensions, hAlignment, vAlignment);
        } else {
            if (argc < 2 || argc > 4) return kWrongCount;
            ScriptTTFConfig config;
            std::string text;
            bool raised = false;
            const bool converted = protectedConversion(L, 2, raised,
                                                       [&](lua_State* S, int at) {
                                                           return luaval_to_ttfconfig(S, at, &config, kScriptName);
                                                       }) &&
                                   luaval_to_std_string(L, 3, &text, kScriptName) && lua_type(L, 3) != LUA_TNIL;
            if (raised) return kRaised;
            // A configuration or text that does not convert gives nothing.
            if (!converted) return 0;
            const auto hAlignment = static_cast<TextHAlignment>(argc >= 3 ? truncatedArgument(L, 4, 1) : 1);
            const int maxLineWidth = argc >= 4 ? truncatedArgument(L, 5, 0) : 0;
            label = Label::createWithTTF(config.get(), text, hAlignment, maxLineWidth);
        }
        object_to_luaval(L, "cc.Label", label);
        return kPushed;
    });
    if (status == 0) return 0;
    return finish(L, status, failure, kFunctionName, kCountMessage3, kScriptName, argc, 2);
}

}  // namespace

void storeLabelFunctions(lua_State* L) { storeClassFunctions(L, "cc.Label", {{"createWithTTF", labelCreateWithTTF}}); }

}  // namespace stage2d::bindings
