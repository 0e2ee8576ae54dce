// The older label classes for scripts, "cc.LabelBMFont" and "cc.LabelTTF", and
// the old-style matrix-stack globals. The label functions have the generated
// shape (argument count, conversions, count errors) with their own rules: a
// conversion that fails ends the call with no result, except where a row says
// it raises. Receivers are checked: a value that is not a live label of the
// class raises a script error instead of reaching the engine.

#include "scripting/bindings/manual/DeprecatedLabelBindings.h"

#include <string>
#include <typeinfo>

#include "scene/deprecated/MatrixMode.h"
#include "scene/director/Director.h"
#include "scene/sprite/Sprite.h"
#include "scripting/bindings/BindingSupport.h"
#include "text/label/LabelBMFont.h"
#include "text/label/LabelTTF.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kMethodCount = "%s has wrong number of arguments: %d, was expecting %d \n";
constexpr const char* kCreateCount = "%s has wrong number of arguments: %d, was expecting %d";
constexpr const char* kDefinitionCount = "%s has wrong number of arguments: %d, was expecting %d\n ";
// A failed conversion: the call returns nothing.
constexpr int kNoResult = 0;

// One bound function: its names, its count error and expected count.
struct Names {
    const char* script;    // "cc.LabelBMFont:setString"
    const char* function;  // "lua_stage2d_LabelBMFont_setString"
    const char* countFormat;
    int expected;
};

// Runs `body` (argc) -> status with the C++ locals inside it, then returns the
// result or raises the error once they are gone.
template <class Body>
int run(lua_State* L, const Names& names, Body body) {
    const int argc = lua_gettop(L) - 1;
    Failure failure;
    const int status = attempt(failure, [&]() -> int { return body(argc); });
    if (status == kNoResult) return 0;
    return finish(L, status, failure, names.function, names.countFormat, names.script, argc, names.expected);
}

template <class T, class Body>
int method(lua_State* L, const char* luaType, const Names& names, Body body) {
    T* self = receiver<T>(L, luaType, names.function);
    return run(L, names, [&](int argc) { return body(self, argc); });
}

// The receiver back as the result.
int pushSelf(lua_State* L) {
    lua_settop(L, 1);
    return kPushed;
}

bool optionalFlag(lua_State* L, int index, int argc, bool* flag) {
    *flag = true;
    return index - 1 > argc || luaval_to_boolean(L, index, flag, "");
}

// ---- cc.LabelBMFont ------------------------------------------------------------

constexpr const char* kBM = "cc.LabelBMFont";

#define BM_NAMES(name, format, expected) \
    Names { "cc.LabelBMFont:" name, "lua_stage2d_LabelBMFont_" name, format, expected }

int bmNew(lua_State* L) {
    return run(L, BM_NAMES("LabelBMFont", kMethodCount, 0), [&](int argc) -> int {
        if (argc != 0) return kWrongCount;
        auto* label = new LabelBMFont();
        label->autorelease();
        object_to_luaval(L, kBM, label);
        return kPushed;
    });
}

// text, font file [, width [, alignment [, image offset]]], as create and
// initWithString read them; false when one does not convert.
struct BMArguments {
    std::string text;
    std::string fntFile;
    double width = 0;
    int alignment = 0;
    Vec2 offset;
};

bool readBMArguments(lua_State* L, int argc, const char* name, BMArguments* out) {
    if (!luaval_to_std_string(L, 2, &out->text, name) || !luaval_to_std_string(L, 3, &out->fntFile, name)) return false;
    if (argc >= 3 && !luaval_to_number(L, 4, &out->width, name)) return false;
    if (argc >= 4 && !luaval_to_int32(L, 5, &out->alignment, name)) return false;
    if (argc >= 5 && !luaval_to_vec2(L, 6, &out->offset, name)) return false;
    return true;
}

int bmCreate(lua_State* L) {
    const Names names = BM_NAMES("create", kCreateCount, 2);
    return run(L, names, [&](int argc) -> int {
        if (argc == 0) {
            object_to_luaval(L, kBM, LabelBMFont::create());
            return kPushed;
        }
        BMArguments args;
        if (argc < 2 || argc > 5 || !readBMArguments(L, argc, names.script, &args)) return kWrongCount;
        object_to_luaval(L, kBM,
                         LabelBMFont::create(args.text, args.fntFile, static_cast<float>(args.width),
                                             TextHAlignment(args.alignment), args.offset));
        return kPushed;
    });
}

int bmInitWithString(lua_State* L) {
    const Names names = BM_NAMES("initWithString", kMethodCount, 2);
    return method<LabelBMFont>(L, kBM, names, [&](LabelBMFont* self, int argc) -> int {
        if (argc < 2 || argc > 5) return kWrongCount;
        BMArguments args;
        if (!readBMArguments(L, argc, names.script, &args)) return kNoResult;
        if (gone(L, 1, self)) return kReceiverGone;
        lua_pushboolean(L, self->initWithString(args.text, args.fntFile, static_cast<float>(args.width),
                                                TextHAlignment(args.alignment), args.offset));
        return kPushed;
    });
}

int bmSetString(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("setString", kMethodCount, 1), [&](LabelBMFont* self, int argc) {
        if (argc != 1) return int(kWrongCount);
        std::string text;
        if (!luaval_to_std_string(L, 2, &text, "")) return kNoResult;
        self->setString(text);
        return pushSelf(L);
    });
}

int bmGetString(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("getString", kMethodCount, 0), [&](LabelBMFont* self, int argc) {
        if (argc != 0) return int(kWrongCount);
        lua_pushlstring(L, self->getString().data(), self->getString().size());
        return int(kPushed);
    });
}

int bmSetFntFile(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("setFntFile", kMethodCount, 1), [&](LabelBMFont* self, int argc) {
        if (argc != 1 && argc != 2) return int(kWrongCount);
        std::string file;
        Vec2 offset;
        if (!luaval_to_std_string(L, 2, &file, "") || (argc == 2 && !luaval_to_vec2(L, 3, &offset, ""))) {
            return kNoResult;
        }
        if (gone(L, 1, self)) return int(kReceiverGone);
        self->setFntFile(file, offset);
        return pushSelf(L);
    });
}

int bmGetFntFile(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("getFntFile", kMethodCount, 0), [&](LabelBMFont* self, int argc) {
        if (argc != 0) return int(kWrongCount);
        lua_pushlstring(L, self->getFntFile().data(), self->getFntFile().size());
        return int(kPushed);
    });
}

int bmSetAlignment(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("setAlignment", kMethodCount, 1), [&](LabelBMFont* self, int argc) {
        if (argc != 1) return int(kWrongCount);
        int alignment = 0;
        if (!luaval_to_int32(L, 2, &alignment, "")) return kNoResult;
        self->setAlignment(TextHAlignment(alignment));
        return pushSelf(L);
    });
}

int bmSetWidth(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("setWidth", kMethodCount, 1), [&](LabelBMFont* self, int argc) {
        if (argc != 1) return int(kWrongCount);
        double width = 0;
        if (!luaval_to_number(L, 2, &width, "")) return kNoResult;
        self->setWidth(static_cast<float>(width));
        return pushSelf(L);
    });
}

int bmSetLineBreakWithoutSpace(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("setLineBreakWithoutSpace", kMethodCount, 1),
                               [&](LabelBMFont* self, int argc) {
                                   if (argc != 1) return int(kWrongCount);
                                   bool flag = false;
                                   if (!luaval_to_boolean(L, 2, &flag, "")) return kNoResult;
                                   self->setLineBreakWithoutSpace(flag);
                                   return pushSelf(L);
                               });
}

int bmSetOpacityModifyRGB(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("setOpacityModifyRGB", kMethodCount, 1),
                               [&](LabelBMFont* self, int argc) {
                                   if (argc != 1) return int(kWrongCount);
                                   bool flag = false;
                                   if (!luaval_to_boolean(L, 2, &flag, "")) return kNoResult;
                                   self->setOpacityModifyRGB(flag);
                                   return pushSelf(L);
                               });
}

int bmIsOpacityModifyRGB(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("isOpacityModifyRGB", kMethodCount, 0),
                               [&](LabelBMFont* self, int argc) {
                                   if (argc != 0) return int(kWrongCount);
                                   lua_pushboolean(L, self->isOpacityModifyRGB());
                                   return int(kPushed);
                               });
}

template <class T>
int setBlendFunc(lua_State* L, const char* luaType, const Names& names) {
    return method<T>(L, luaType, names, [&](T* self, int argc) -> int {
        if (argc != 1) return kWrongCount;
        BlendFunc blend{};
        if (!lua_istable(L, 2) || !luaval_to_blendfunc(L, 2, &blend, names.script)) return kInvalidArguments;
        if (gone(L, 1, self)) return kReceiverGone;
        self->setBlendFunc(blend);
        return pushSelf(L);
    });
}

template <class T>
int getBlendFunc(lua_State* L, const char* luaType, const Names& names) {
    return method<T>(L, luaType, names, [&](T* self, int argc) -> int {
        if (argc != 0) return kWrongCount;
        blendfunc_to_luaval(L, self->getBlendFunc());
        return kPushed;
    });
}

int bmSetBlendFunc(lua_State* L) {
    return setBlendFunc<LabelBMFont>(L, kBM, BM_NAMES("setBlendFunc", kMethodCount, 1));
}
int bmGetBlendFunc(lua_State* L) {
    return getBlendFunc<LabelBMFont>(L, kBM, BM_NAMES("getBlendFunc", kMethodCount, 0));
}

// The letter sprite of the index, or nil; an index that is not a number gives
// nothing.
int bmGetLetter(lua_State* L) {
    return method<LabelBMFont>(L, kBM, BM_NAMES("getLetter", kMethodCount, 1), [&](LabelBMFont* self, int argc) {
        if (argc != 1) return int(kWrongCount);
        int index = 0;
        if (!lua_isnumber(L, 2) || !luaval_to_int32(L, 2, &index, "")) return kNoResult;
        object_to_luaval(L, "cc.Sprite", self->getLetter(index));
        return int(kPushed);
    });
}

// The older label classes; cc.Label does what they do.
// @script cc.LabelBMFont:create
//   cc.LabelBMFont:create() -> cc.LabelBMFont
//   cc.LabelBMFont:create(text: string, fntFile: string) -> cc.LabelBMFont
//   cc.LabelBMFont:create(text: string, fntFile: string, width: number, alignment: integer,
//       offset: {x, y}) -> cc.LabelBMFont
//   A label in a bitmap font (.fnt file); width, alignment (0 left, 1 centre, 2 right) and the picture
//   offset are optional from the right.
// @script cc.LabelBMFont:new cc.LabelTTF:new
//   cc.LabelBMFont:new() -> label
//   An empty label, initialised later (initWithString).
// @script cc.LabelBMFont:initWithString
//   obj:initWithString(text: string, fntFile: string, width: number, alignment: integer, offset: {x, y}) -> boolean
//   The last three are optional from the right.
// @script cc.LabelBMFont:setString cc.LabelTTF:setString
//   obj:setString(text: string) -> self
// @script cc.LabelBMFont:getString cc.LabelTTF:getString
//   obj:getString() -> string
// @script cc.LabelBMFont:setFntFile
//   obj:setFntFile(fntFile: string) -> self
//   obj:setFntFile(fntFile: string, offset: {x, y}) -> self
// @script cc.LabelBMFont:getFntFile
//   obj:getFntFile() -> string
// @script cc.LabelBMFont:setAlignment
//   obj:setAlignment(alignment: integer) -> self
//   0 left, 1 centre, 2 right.
// @script cc.LabelBMFont:setWidth
//   obj:setWidth(width: number) -> self
//   The width lines break at (0: no breaking).
// @script cc.LabelBMFont:setLineBreakWithoutSpace
//   obj:setLineBreakWithoutSpace(breaks: boolean) -> self
//   Whether lines may break inside words.
// @script cc.LabelBMFont:setOpacityModifyRGB
//   obj:setOpacityModifyRGB(modify: boolean) -> self
// @script cc.LabelBMFont:isOpacityModifyRGB
//   obj:isOpacityModifyRGB() -> boolean
// @script cc.LabelBMFont:setBlendFunc cc.LabelTTF:setBlendFunc
//   obj:setBlendFunc(blend: {src, dst}) -> self
//   GL blend factors (gl.ONE, gl.ONE_MINUS_SRC_ALPHA, ...).
// @script cc.LabelBMFont:getBlendFunc cc.LabelTTF:getBlendFunc
//   obj:getBlendFunc() -> {src, dst}
// @script cc.LabelBMFont:getLetter
//   obj:getLetter(index: integer) -> cc.Sprite or nil
//   The sprite of the character at index (from 0).
#undef BM_NAMES

// ---- cc.LabelTTF ----------------------------------------------------------------

constexpr const char* kTTF = "cc.LabelTTF";

#define TTF_NAMES(name, format, expected) \
    Names { "cc.LabelTTF:" name, "lua_stage2d_LabelTTF_" name, format, expected }

int ttfNew(lua_State* L) {
    return run(L, TTF_NAMES("LabelTTF", kMethodCount, 0), [&](int argc) -> int {
        if (argc != 0) return kWrongCount;
        auto* label = new LabelTTF();
        label->autorelease();
        object_to_luaval(L, kTTF, label);
        return kPushed;
    });
}

// text, font name, size [, dimensions [, horizontal [, vertical]]].
struct TTFArguments {
    std::string text;
    std::string fontName;
    double fontSize = 0;
    Size dimensions;
    int hAlignment = 0;
    int vAlignment = 0;
};

bool readTTFArguments(lua_State* L, int argc, TTFArguments* out) {
    if (!luaval_to_std_string(L, 2, &out->text, "") || !lua_isstring(L, 3) ||
        !luaval_to_std_string(L, 3, &out->fontName, "") || !luaval_to_number(L, 4, &out->fontSize, "")) {
        return false;
    }
    if (argc >= 4 && !luaval_to_size(L, 5, &out->dimensions, "")) return false;
    if (argc >= 5 && !luaval_to_int32(L, 6, &out->hAlignment, "")) return false;
    if (argc >= 6 && !luaval_to_int32(L, 7, &out->vAlignment, "")) return false;
    return true;
}

int ttfCreate(lua_State* L) {
    return run(L, TTF_NAMES("create", kCreateCount, 3), [&](int argc) -> int {
        if (argc == 0) {
            object_to_luaval(L, kTTF, LabelTTF::create());
            return kPushed;
        }
        TTFArguments args;
        args.hAlignment = 1;
        if (argc < 3 || argc > 6 || !readTTFArguments(L, argc, &args)) return kWrongCount;
        object_to_luaval(L, kTTF,
                         LabelTTF::create(args.text, args.fontName, static_cast<float>(args.fontSize), args.dimensions,
                                          TextHAlignment(args.hAlignment), TextVAlignment(args.vAlignment)));
        return kPushed;
    });
}

int ttfCreateWithFontDefinition(lua_State* L) {
    return run(L, TTF_NAMES("createWithFontDefinition", kDefinitionCount, 2), [&](int argc) -> int {
        if (argc != 2) return kWrongCount;
        std::string text;
        FontDefinition definition;
        if (!luaval_to_std_string(L, 2, &text, "") || !luaval_to_fontdefinition(L, 3, &definition, "")) {
            return kNoResult;
        }
        object_to_luaval(L, kTTF, LabelTTF::createWithFontDefinition(text, definition));
        return kPushed;
    });
}

int ttfInitWithString(lua_State* L) {
    return method<LabelTTF>(L, kTTF, TTF_NAMES("initWithString", kMethodCount, 3), [&](LabelTTF* self, int argc) {
        if (argc < 3 || argc > 6) return int(kWrongCount);
        TTFArguments args;
        if (!readTTFArguments(L, argc, &args)) return kNoResult;
        if (gone(L, 1, self)) return int(kReceiverGone);
        lua_pushboolean(
            L, self->initWithString(args.text, args.fontName, static_cast<float>(args.fontSize), args.dimensions,
                                    TextHAlignment(args.hAlignment), TextVAlignment(args.vAlignment)));
        return int(kPushed);
    });
}

int ttfInitWithStringAndTextDefinition(lua_State* L) {
    return method<LabelTTF>(
        L, kTTF, TTF_NAMES("initWithStringAndTextDefinition", kMethodCount, 2), [&](LabelTTF* self, int argc) {
            if (argc != 2) return int(kWrongCount);
            std::string text;
            FontDefinition definition;
            if (!luaval_to_std_string(L, 2, &text, "") || !luaval_to_fontdefinition(L, 3, &definition, "")) {
                return kNoResult;
            }
            if (gone(L, 1, self)) return int(kReceiverGone);
            lua_pushboolean(L, self->initWithStringAndTextDefinition(text, definition));
            return int(kPushed);
        });
}

// A setter of one converted value: the receiver comes back.
template <class Value, class Convert, class Apply>
int ttfSetter(lua_State* L, const Names& names, Convert convert, Apply apply) {
    return method<LabelTTF>(L, kTTF, names, [&](LabelTTF* self, int argc) {
        if (argc != 1) return int(kWrongCount);
        Value value{};
        if (!convert(L, 2, &value)) return kNoResult;
        if (gone(L, 1, self)) return int(kReceiverGone);
        apply(self, value);
        return pushSelf(L);
    });
}

// A getter without arguments that pushes its value.
template <class Push>
int ttfGetter(lua_State* L, const Names& names, Push push) {
    return method<LabelTTF>(L, kTTF, names, [&](LabelTTF* self, int argc) {
        if (argc != 0) return int(kWrongCount);
        push(self);
        return int(kPushed);
    });
}

bool toString(lua_State* L, int index, std::string* out) { return luaval_to_std_string(L, index, out, ""); }
bool toNumber(lua_State* L, int index, double* out) { return luaval_to_number(L, index, out, ""); }
bool toInt(lua_State* L, int index, int* out) { return luaval_to_int32(L, index, out, ""); }
bool toBool(lua_State* L, int index, bool* out) { return luaval_to_boolean(L, index, out, ""); }
bool toSize(lua_State* L, int index, Size* out) { return luaval_to_size(L, index, out, ""); }
bool toDefinition(lua_State* L, int index, FontDefinition* out) { return luaval_to_fontdefinition(L, index, out, ""); }

void pushText(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

int ttfSetString(lua_State* L) {
    return ttfSetter<std::string>(L, TTF_NAMES("setString", kMethodCount, 1), toString,
                                  [](LabelTTF* self, const std::string& text) { self->setString(text); });
}
int ttfGetString(lua_State* L) {
    return ttfGetter(L, TTF_NAMES("getString", kMethodCount, 0),
                     [L](LabelTTF* self) { pushText(L, self->getString()); });
}
int ttfSetFontName(lua_State* L) {
    return ttfSetter<std::string>(L, TTF_NAMES("setFontName", kMethodCount, 1), toString,
                                  [](LabelTTF* self, const std::string& name) { self->setFontName(name); });
}
int ttfGetFontName(lua_State* L) {
    return ttfGetter(L, TTF_NAMES("getFontName", kMethodCount, 0),
                     [L](LabelTTF* self) { pushText(L, self->getFontName()); });
}
int ttfSetFontSize(lua_State* L) {
    return ttfSetter<double>(L, TTF_NAMES("setFontSize", kMethodCount, 1), toNumber,
                             [](LabelTTF* self, double size) { self->setFontSize(static_cast<float>(size)); });
}
int ttfGetFontSize(lua_State* L) {
    return ttfGetter(L, TTF_NAMES("getFontSize", kMethodCount, 0),
                     [L](LabelTTF* self) { lua_pushnumber(L, self->getFontSize()); });
}
int ttfSetDimensions(lua_State* L) {
    return ttfSetter<Size>(L, TTF_NAMES("setDimensions", kMethodCount, 1), toSize,
                           [](LabelTTF* self, const Size& size) { self->setDimensions(size); });
}
int ttfGetDimensions(lua_State* L) {
    return ttfGetter(L, TTF_NAMES("getDimensions", kMethodCount, 0),
                     [L](LabelTTF* self) { size_to_luaval(L, self->getDimensions()); });
}
int ttfSetHorizontalAlignment(lua_State* L) {
    return ttfSetter<int>(L, TTF_NAMES("setHorizontalAlignment", kMethodCount, 1), toInt,
                          [](LabelTTF* self, int value) { self->setHorizontalAlignment(TextHAlignment(value)); });
}
int ttfGetHorizontalAlignment(lua_State* L) {
    return ttfGetter(L, TTF_NAMES("getHorizontalAlignment", kMethodCount, 0),
                     [L](LabelTTF* self) { lua_pushinteger(L, static_cast<int>(self->getHorizontalAlignment())); });
}
int ttfSetVerticalAlignment(lua_State* L) {
    return ttfSetter<int>(L, TTF_NAMES("setVerticalAlignment", kMethodCount, 1), toInt,
                          [](LabelTTF* self, int value) { self->setVerticalAlignment(TextVAlignment(value)); });
}
int ttfGetVerticalAlignment(lua_State* L) {
    return ttfGetter(L, TTF_NAMES("getVerticalAlignment", kMethodCount, 0),
                     [L](LabelTTF* self) { lua_pushinteger(L, static_cast<int>(self->getVerticalAlignment())); });
}
int ttfSetTextDefinition(lua_State* L) {
    return ttfSetter<FontDefinition>(
        L, TTF_NAMES("setTextDefinition", kMethodCount, 1), toDefinition,
        [](LabelTTF* self, const FontDefinition& definition) { self->setTextDefinition(definition); });
}
int ttfGetTextDefinition(lua_State* L) {
    return ttfGetter(L, TTF_NAMES("getTextDefinition", kMethodCount, 0),
                     [L](LabelTTF* self) { fontdefinition_to_luaval(L, self->getTextDefinition()); });
}
int ttfSetFlippedX(lua_State* L) {
    return ttfSetter<bool>(L, TTF_NAMES("setFlippedX", kMethodCount, 1), toBool,
                           [](LabelTTF* self, bool flag) { self->setFlippedX(flag); });
}
int ttfSetFlippedY(lua_State* L) {
    return ttfSetter<bool>(L, TTF_NAMES("setFlippedY", kMethodCount, 1), toBool,
                           [](LabelTTF* self, bool flag) { self->setFlippedY(flag); });
}

int ttfSetFontFillColor(lua_State* L) {
    return method<LabelTTF>(L, kTTF, TTF_NAMES("setFontFillColor", kMethodCount, 1), [&](LabelTTF* self, int argc) {
        if (argc != 1 && argc != 2) return int(kWrongCount);
        Color3B colour;
        bool update = true;
        if (!luaval_to_color3b(L, 2, &colour, "") || !optionalFlag(L, 3, argc, &update)) return kNoResult;
        if (gone(L, 1, self)) return int(kReceiverGone);
        self->setFontFillColor(colour, update);
        return pushSelf(L);
    });
}

int ttfEnableShadow(lua_State* L) {
    return method<LabelTTF>(L, kTTF, TTF_NAMES("enableShadow", kMethodCount, 3), [&](LabelTTF* self, int argc) {
        if (argc != 3 && argc != 4) return int(kWrongCount);
        Size offset;
        double opacity = 0;
        double blur = 0;
        bool update = true;
        if (!luaval_to_size(L, 2, &offset, "") || !luaval_to_number(L, 3, &opacity, "") ||
            !luaval_to_number(L, 4, &blur, "") || !optionalFlag(L, 5, argc, &update)) {
            return kNoResult;
        }
        if (gone(L, 1, self)) return int(kReceiverGone);
        self->enableShadow(offset, static_cast<float>(opacity), static_cast<float>(blur), update);
        return pushSelf(L);
    });
}

int ttfDisableShadow(lua_State* L) {
    return method<LabelTTF>(L, kTTF, TTF_NAMES("disableShadow", kMethodCount, 0), [&](LabelTTF* self, int argc) {
        if (argc > 1) return int(kWrongCount);
        bool update = true;
        if (!optionalFlag(L, 2, argc, &update)) return kNoResult;
        self->disableShadow(update);
        return pushSelf(L);
    });
}

int ttfEnableStroke(lua_State* L) {
    return method<LabelTTF>(L, kTTF, TTF_NAMES("enableStroke", kMethodCount, 2), [&](LabelTTF* self, int argc) {
        if (argc != 2 && argc != 3) return int(kWrongCount);
        Color3B colour;
        double size = 0;
        bool update = true;
        if (!luaval_to_color3b(L, 2, &colour, "") || !luaval_to_number(L, 3, &size, "") ||
            !optionalFlag(L, 4, argc, &update)) {
            return kNoResult;
        }
        if (gone(L, 1, self)) return int(kReceiverGone);
        self->enableStroke(colour, static_cast<float>(size), update);
        return pushSelf(L);
    });
}

int ttfDisableStroke(lua_State* L) {
    return method<LabelTTF>(L, kTTF, TTF_NAMES("disableStroke", kMethodCount, 0), [&](LabelTTF* self, int argc) {
        if (argc > 1) return int(kWrongCount);
        bool update = true;
        if (!optionalFlag(L, 2, argc, &update)) return kNoResult;
        self->disableStroke(update);
        return pushSelf(L);
    });
}

int ttfSetBlendFunc(lua_State* L) {
    return setBlendFunc<LabelTTF>(L, kTTF, TTF_NAMES("setBlendFunc", kMethodCount, 1));
}
int ttfGetBlendFunc(lua_State* L) {
    return getBlendFunc<LabelTTF>(L, kTTF, TTF_NAMES("getBlendFunc", kMethodCount, 0));
}

// @script cc.LabelTTF:create
//   cc.LabelTTF:create() -> cc.LabelTTF
//   cc.LabelTTF:create(text: string, fontName: string, fontSize: number) -> cc.LabelTTF
//   cc.LabelTTF:create(text: string, fontName: string, fontSize: number, dimensions: {width, height},
//       hAlignment: integer, vAlignment: integer) -> cc.LabelTTF
//   A label in a system font or a .ttf file; the last three are optional from the right (alignments:
//   horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom).
// @script cc.LabelTTF:createWithFontDefinition
//   cc.LabelTTF:createWithFontDefinition(text: string, definition: font table) -> cc.LabelTTF
// @script cc.LabelTTF:initWithString
//   obj:initWithString(text: string, fontName: string, fontSize: number, dimensions: {width, height},
//       hAlignment: integer, vAlignment: integer) -> boolean
//   The last three are optional from the right.
// @script cc.LabelTTF:initWithStringAndTextDefinition
//   obj:initWithStringAndTextDefinition(text: string, definition: font table) -> boolean
// @script cc.LabelTTF:setFontName
//   obj:setFontName(name: string) -> self
// @script cc.LabelTTF:getFontName
//   obj:getFontName() -> string
// @script cc.LabelTTF:setFontSize
//   obj:setFontSize(size: number) -> self
// @script cc.LabelTTF:getFontSize
//   obj:getFontSize() -> number
// @script cc.LabelTTF:setDimensions
//   obj:setDimensions(size: {width, height}) -> self
// @script cc.LabelTTF:getDimensions
//   obj:getDimensions() -> {width, height}
// @script cc.LabelTTF:setHorizontalAlignment cc.LabelTTF:setVerticalAlignment
//   obj:setHorizontalAlignment(alignment: integer) -> self
//   Horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom.
// @script cc.LabelTTF:getHorizontalAlignment cc.LabelTTF:getVerticalAlignment
//   obj:getHorizontalAlignment() -> integer
// @script cc.LabelTTF:setTextDefinition
//   obj:setTextDefinition(definition: font table) -> self
// @script cc.LabelTTF:getTextDefinition
//   obj:getTextDefinition() -> font table
// @script cc.LabelTTF:setFlippedX cc.LabelTTF:setFlippedY
//   obj:setFlippedX(flipped: boolean) -> self
// @script cc.LabelTTF:setFontFillColor
//   obj:setFontFillColor(colour: {r, g, b} (0-255)) -> self
//   obj:setFontFillColor(colour: {r, g, b} (0-255), update: boolean) -> self
// @script cc.LabelTTF:enableShadow
//   obj:enableShadow(offset: {width, height}, opacity: number, blur: number) -> self
//   obj:enableShadow(offset: {width, height}, opacity: number, blur: number, update: boolean) -> self
// @script cc.LabelTTF:disableShadow cc.LabelTTF:disableStroke
//   obj:disableShadow() -> self
//   obj:disableShadow(update: boolean) -> self
// @script cc.LabelTTF:enableStroke
//   obj:enableStroke(colour: {r, g, b} (0-255), size: number) -> self
//   obj:enableStroke(colour: {r, g, b} (0-255), size: number, update: boolean) -> self
#undef TTF_NAMES

// ---- old-style matrix stacks ----------------------------------------------------

// The stack the old matrix layer's current mode selects.
Director::MatrixStackType currentMode() { return deprecated::currentMatrixMode(); }

int matrixError(lua_State* L, const char* message, tolua_Error* err) {
    tolua_error(L, message, err);
    return 0;
}

// The old matrix layer, on the director's stack of the current mode.
// @script kmGLPushMatrix
//   kmGLPushMatrix()
//   Pushes a copy of the current matrix.
// @script kmGLPopMatrix
//   kmGLPopMatrix()
// @script kmGLTranslatef
//   kmGLTranslatef(x: number, y: number, z: number)
//   Multiplies the current matrix by a translation.
// @script kmGLLoadMatrix
//   kmGLLoadMatrix(matrix: {16 numbers})
//   Replaces the current matrix (column-major).
int kmGLPushMatrix(lua_State* L) {
    tolua_Error err;
    if (!tolua_isnoobj(L, 1, &err)) return matrixError(L, "#ferror in function 'kmGLPushMatrix'.", &err);
    Director::getInstance()->pushMatrix(currentMode());
    return 0;
}

int kmGLTranslatef(lua_State* L) {
    tolua_Error err;
    if (!tolua_isnumber(L, 1, 0, &err) || !tolua_isnumber(L, 2, 0, &err) || !tolua_isnumber(L, 3, 0, &err) ||
        !tolua_isnoobj(L, 4, &err)) {
        return matrixError(L, "#ferror in function 'kmGLTranslatef'.", &err);
    }
    Mat4 translation;
    Mat4::createTranslation(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                            static_cast<float>(lua_tonumber(L, 3)), &translation);
    Director::getInstance()->multiplyMatrix(currentMode(), translation);
    return 0;
}

int kmGLPopMatrix(lua_State* L) {
    tolua_Error err;
    if (!tolua_isnoobj(L, 1, &err)) return matrixError(L, "#ferror in function 'kmGLPopMatrix'.", &err);
    Director::getInstance()->popMatrix(currentMode());
    return 0;
}

int kmGLLoadMatrix(lua_State* L) {
    tolua_Error err;
    if (!tolua_istable(L, 1, 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return matrixError(L, "#ferror in function 'kmGLLoadMatrix'.", &err);
    }
    Mat4 matrix;
    const auto length = static_cast<lua_Integer>(lua_rawlen(L, 1));
    for (lua_Integer i = 1; i <= length; ++i) {
        lua_rawgeti(L, 1, i);  // t entry
        if (!tolua_isnumber(L, lua_gettop(L), 0, &err)) {
            return matrixError(L, "#ferror in function 'kmGLLoadMatrix'.", &err);
        }
        // Entries beyond the sixteenth have no place in the matrix.
        if (i <= 16) matrix.m[i - 1] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    Director::getInstance()->loadMatrix(currentMode(), matrix);
    return 0;
}

void registerClass(lua_State* L, const char* key, const char* luaType, const luaL_Reg* functions, size_t count,
                   const char* typeInfoName) {
    tolua_usertype(L, luaType);
    tolua_cclass(L, key, luaType, "cc.Node", nullptr);
    tolua_beginmodule(L, key);
    for (size_t i = 0; i < count; ++i) tolua_function(L, functions[i].name, functions[i].func);
    tolua_endmodule(L);
    luaTypeByTypeInfoName[typeInfoName] = luaType;
    luaTypeByClassName[key] = luaType;
}

}  // namespace

void registerDeprecatedLabels(lua_State* L) {
    const luaL_Reg bmFont[] = {
        {"new", bmNew},
        {"setLineBreakWithoutSpace", bmSetLineBreakWithoutSpace},
        {"getBlendFunc", bmGetBlendFunc},
        {"isOpacityModifyRGB", bmIsOpacityModifyRGB},
        {"getLetter", bmGetLetter},
        {"getString", bmGetString},
        {"setBlendFunc", bmSetBlendFunc},
        {"setString", bmSetString},
        {"initWithString", bmInitWithString},
        {"setOpacityModifyRGB", bmSetOpacityModifyRGB},
        {"getFntFile", bmGetFntFile},
        {"setFntFile", bmSetFntFile},
        {"setAlignment", bmSetAlignment},
        {"setWidth", bmSetWidth},
        {"create", bmCreate},
    };
    const luaL_Reg ttf[] = {
        {"new", ttfNew},
        {"enableShadow", ttfEnableShadow},
        {"setDimensions", ttfSetDimensions},
        {"getFontSize", ttfGetFontSize},
        {"getString", ttfGetString},
        {"setFlippedY", ttfSetFlippedY},
        {"setFlippedX", ttfSetFlippedX},
        {"setTextDefinition", ttfSetTextDefinition},
        {"setFontName", ttfSetFontName},
        {"getHorizontalAlignment", ttfGetHorizontalAlignment},
        {"initWithStringAndTextDefinition", ttfInitWithStringAndTextDefinition},
        {"setString", ttfSetString},
        {"initWithString", ttfInitWithString},
        {"setFontFillColor", ttfSetFontFillColor},
        {"getBlendFunc", ttfGetBlendFunc},
        {"enableStroke", ttfEnableStroke},
        {"getDimensions", ttfGetDimensions},
        {"setVerticalAlignment", ttfSetVerticalAlignment},
        {"setFontSize", ttfSetFontSize},
        {"getVerticalAlignment", ttfGetVerticalAlignment},
        {"getTextDefinition", ttfGetTextDefinition},
        {"setBlendFunc", ttfSetBlendFunc},
        {"getFontName", ttfGetFontName},
        {"setHorizontalAlignment", ttfSetHorizontalAlignment},
        {"disableShadow", ttfDisableShadow},
        {"disableStroke", ttfDisableStroke},
        {"create", ttfCreate},
        {"createWithFontDefinition", ttfCreateWithFontDefinition},
    };
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    registerClass(L, "LabelBMFont", kBM, bmFont, std::size(bmFont), typeid(LabelBMFont).name());
    registerClass(L, "LabelTTF", kTTF, ttf, std::size(ttf), typeid(LabelTTF).name());
    tolua_endmodule(L);
    tolua_function(L, "kmGLPushMatrix", kmGLPushMatrix);
    tolua_function(L, "kmGLTranslatef", kmGLTranslatef);
    tolua_function(L, "kmGLPopMatrix", kmGLPopMatrix);
    tolua_function(L, "kmGLLoadMatrix", kmGLLoadMatrix);
}

}  // namespace stage2d::bindings
