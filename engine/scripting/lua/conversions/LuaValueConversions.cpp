/*
 * Converts numbers, booleans, strings and small engine records (vectors, sizes, colours, matrices,
 * font definitions) between the Lua stack and C++. The luaval_to_ readers test the argument first
 * and return false with the output unchanged when that test fails; they then fetch named fields
 * through shared helpers that fill in a default for nil. The _to_luaval writers leave one new
 * table on top of the stack, mostly through pushRecord, under the same keys the readers look up.
 * Field reads may run script metamethods, which can raise, so no C++ heap memory may be held
 * across them. Writers that walk an engine list pause the collector first.
 */
#include "scripting/lua/conversions/LuaValueConversions.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "foundation/base/NumberConversions.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua.h"

using namespace stage2d;

namespace {

// Script numbers for unsigned 32-bit fields wrap like the 64-bit integer they truncate to.
uint32_t toUInt32Low(double value) { return lowBits<uint32_t>(truncateToInt64(value)); }

}  // namespace

namespace {

// The 0 is tolua's flag for an optional argument: a missing one is refused instead of passing as a
// default. The error record is dropped, since callers report failure through their return value
// alone.
bool isNumber(lua_State* L, int lo) {
    tolua_Error err;
    return tolua_isnumber(L, lo, 0, &err) != 0;
}

bool isTable(lua_State* L, int lo) {
    tolua_Error err;
    return tolua_istable(L, lo, 0, &err) != 0;
}

// Reads field `key` of the table at `lo` with metamethods: nil gives the default,
// anything else Lua's number conversion (0 when it has none).
double field(lua_State* L, int lo, const char* key, double def = 0) {
    // The key is pushed before the table is read, so `lo` must be an absolute index: a relative -1
    // would then name the key itself instead of the table. The pop below leaves the stack as it
    // was found.
    lua_pushstring(L, key);
    lua_gettable(L, lo);
    double value = lua_isnil(L, -1) ? def : lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

float floatField(lua_State* L, int lo, const char* key, double def = 0) {
    return static_cast<float>(field(L, lo, key, def));
}

// Channels wrap instead of clamping: the number is truncated to an integer and its low 8 bits are
// kept, so 300 becomes 44 (300 - 256) and -1 becomes 255.
uint8_t byteField(lua_State* L, int lo, const char* key, double def = 0) {
    return lowBits<uint8_t>(truncateToInt32(field(L, lo, key, def)));
}

// Tells a missing field from one that holds 0 or false, which field() cannot do. It is a separate
// lookup, so an __index metamethod runs once here and again when the value is read.
bool fieldPresent(lua_State* L, int lo, const char* key) {
    lua_pushstring(L, key);
    lua_gettable(L, lo);
    bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return present;
}

// Expects the table on top of the stack. After the two pushes it sits at -3, and the raw set pops
// key and value, leaving the table on top for the next field.
void setNumber(lua_State* L, const char* key, double value) {
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

// One key and number for pushRecord. The key is kept as a bare pointer, so it must outlive the
// call; the string literals used here do. The templated constructor lets a braced list mix floats,
// bytes and enums without narrowing errors.
struct NamedNumber {
    // Any arithmetic field (bytes, GL enums, floats) becomes the Lua float of its value.
    template <typename Number>
    NamedNumber(const char* name, Number number) : key(name), value(static_cast<double>(number)) {}
    const char* key;
    double value;
};

// Pushes a new table of the given fields, stored raw in this order.
void pushRecord(lua_State* L, std::initializer_list<NamedNumber> fields) {
    if (!L) return;
    // The hash part is sized for all the fields at once, so storing them does not rehash the
    // table.
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const NamedNumber& field : fields) setNumber(L, field.key, field.value);
}

// Shared body of the numeric readers: the argument is tested as a number, read as a double and
// handed to `convert`, which decides how it is truncated or wrapped. The output is written after
// the tests pass, so a refused argument leaves it alone.
template <typename Out, typename Convert>
bool scalar(lua_State* L, int lo, Out* out, Convert convert) {
    if (!L || !out || !isNumber(L, lo)) return false;
    *out = convert(lua_tonumber(L, lo));
    return true;
}

// Vec4 and Quaternion are both read from a table {x, y, z, w}.
template <typename XYZW>
bool xyzwFields(lua_State* L, int lo, XYZW* outValue) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    // A field that is nil reads as 0, w included: {x = 1} gives (1, 0, 0, 0).
    outValue->x = floatField(L, lo, "x");
    outValue->y = floatField(L, lo, "y");
    outValue->z = floatField(L, lo, "z");
    outValue->w = floatField(L, lo, "w");
    return true;
}

}  // namespace

bool luaval_to_number(lua_State* L, int lo, double* outValue, const char*) {
    return scalar(L, lo, outValue, [](double d) { return d; });
}

bool luaval_to_int32(lua_State* L, int lo, int* outValue, const char*) {
    return scalar(L, lo, outValue, truncateToInt32);
}

// Goes through 64 bits so that values above the signed 32-bit range survive: 4294967295 stays as
// it is, and -1 wraps to the same value.
bool luaval_to_uint32(lua_State* L, int lo, unsigned int* outValue, const char*) {
    return scalar(L, lo, outValue, toUInt32Low);
}

// Keeps 16 bits, where luaval_to_uint16 below keeps 8: 300 stays 300 here and becomes 44 there.
bool luaval_to_ushort(lua_State* L, int lo, unsigned short* outValue, const char*) {
    return scalar(L, lo, outValue, [](double d) { return lowBits<uint16_t>(truncateToInt32(d)); });
}

bool luaval_to_uint16(lua_State* L, int lo, uint16_t* outValue, const char*) {
    // Every user stores opacities and colour bytes: only the low 8 bits count.
    return scalar(L, lo, outValue, [](double d) { return uint16_t{lowBits<uint8_t>(truncateToInt32(d))}; });
}

// Where long has 32 bits, as on Windows, the cast narrows the 64-bit result; use
// luaval_to_long_long when the full width matters.
bool luaval_to_long(lua_State* L, int lo, long* outValue, const char*) {
    return scalar(L, lo, outValue, [](double d) { return static_cast<long>(truncateToInt64(d)); });
}

bool luaval_to_long_long(lua_State* L, int lo, long long* outValue, const char*) {
    return scalar(L, lo, outValue, [](double d) { return static_cast<long long>(truncateToInt64(d)); });
}

bool luaval_to_ssize(lua_State* L, int lo, ssize_t* outValue, const char*) {
    return scalar(L, lo, outValue, [](double d) { return static_cast<ssize_t>(truncateToInt64(d)); });
}

bool luaval_to_ulong(lua_State* L, int lo, unsigned long* outValue, const char*) {
    return scalar(L, lo, outValue, [](double d) { return static_cast<unsigned long>(truncateToUInt64(d)); });
}

bool luaval_to_boolean(lua_State* L, int lo, bool* outValue, const char*) {
    if (!L || !outValue) return false;
    tolua_Error err;
    if (!tolua_isboolean(L, lo, 0, &err)) return false;
    *outValue = lua_toboolean(L, lo) != 0;
    return true;
}

bool luaval_to_std_string(lua_State* L, int lo, std::string* outValue, const char*) {
    if (!L || !outValue) return false;
    tolua_Error err;
    if (!tolua_isstring(L, lo, 0, &err)) return false;
    size_t size = 0;
    // Because a number is rewritten as a string in its stack slot, `lo` must not be the key of a
    // running lua_next. The explicit size keeps zero bytes inside the string, and the text is
    // copied because Lua owns the original.
    const char* text = lua_tolstring(L, lo, &size);  // converts a number in place
    outValue->assign(text ? text : "", text ? size : 0);
    return true;
}

bool luaval_to_vec2(lua_State* L, int lo, Vec2* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->x = floatField(L, lo, "x");
    outValue->y = floatField(L, lo, "y");
    return true;
}

bool luaval_to_vec3(lua_State* L, int lo, Vec3* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->x = floatField(L, lo, "x");
    outValue->y = floatField(L, lo, "y");
    outValue->z = floatField(L, lo, "z");
    return true;
}

bool luaval_to_vec4(lua_State* L, int lo, Vec4* outValue, const char*) { return xyzwFields(L, lo, outValue); }

bool luaval_to_quaternion(lua_State* L, int lo, Quaternion* outValue, const char*) {
    return xyzwFields(L, lo, outValue);
}

bool luaval_to_size(lua_State* L, int lo, Size* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->width = floatField(L, lo, "width");
    outValue->height = floatField(L, lo, "height");
    return true;
}

// The script's record is flat, {x, y, width, height}, while Rect nests an origin and a size;
// rect_to_luaval flattens it again.
bool luaval_to_rect(lua_State* L, int lo, Rect* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->origin.x = floatField(L, lo, "x");
    outValue->origin.y = floatField(L, lo, "y");
    outValue->size.width = floatField(L, lo, "width");
    outValue->size.height = floatField(L, lo, "height");
    return true;
}

bool luaval_to_color3b(lua_State* L, int lo, Color3B* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->r = byteField(L, lo, "r");
    outValue->g = byteField(L, lo, "g");
    outValue->b = byteField(L, lo, "b");
    return true;
}

bool luaval_to_color4b(lua_State* L, int lo, Color4B* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->r = byteField(L, lo, "r");
    outValue->g = byteField(L, lo, "g");
    outValue->b = byteField(L, lo, "b");
    // Alpha alone defaults to 255, so a table with just r, g and b comes out opaque: {r = 255}
    // gives (255, 0, 0, 255).
    outValue->a = byteField(L, lo, "a", 255);
    return true;
}

bool luaval_to_color4f(lua_State* L, int lo, Color4F* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->r = floatField(L, lo, "r");
    outValue->g = floatField(L, lo, "g");
    outValue->b = floatField(L, lo, "b");
    outValue->a = floatField(L, lo, "a");
    return true;
}

bool luaval_to_blendfunc(lua_State* L, int lo, BlendFunc* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    outValue->src = toUInt32Low(field(L, lo, "src"));
    outValue->dst = toUInt32Low(field(L, lo, "dst"));
    return true;
}

bool luaval_to_affinetransform(lua_State* L, int lo, AffineTransform* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    // A transform with a coefficient missing is refused, not filled with zeros. All six keys are
    // checked before the first write, so a refused table leaves the output untouched.
    static const char* const keys[] = {"a", "b", "c", "d", "tx", "ty"};
    for (const char* key : keys)
        if (!fieldPresent(L, lo, key)) return false;
    outValue->a = floatField(L, lo, "a");
    outValue->b = floatField(L, lo, "b");
    outValue->c = floatField(L, lo, "c");
    outValue->d = floatField(L, lo, "d");
    outValue->tx = floatField(L, lo, "tx");
    outValue->ty = floatField(L, lo, "ty");
    return true;
}

bool luaval_to_mat4(lua_State* L, int lo, Mat4* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    // The length is the raw one, while the elements are read with lua_geti, which honours __index.
    // Lua entry i + 1 goes to m[i], the order mat4_to_luaval writes, and an entry with no number
    // conversion becomes 0.
    if (lua_rawlen(L, lo) != 16) return false;
    for (int i = 0; i < 16; ++i) {
        lua_geti(L, lo, i + 1);
        outValue->m[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return true;
}

// On success with a non-empty table, *points is a new[] array that the caller must release with
// delete[]. An empty table also returns true but sets neither output, so callers must initialise
// both beforehand.
bool luaval_to_array_of_vec2(lua_State* L, int lo, Vec2** points, int* numPoints, const char*) {
    if (!L || !points || !numPoints || !isTable(L, lo)) return false;
    size_t len = lua_rawlen(L, lo);
    if (len == 0) return true;
    // Two floats are staged per point, so the limit keeps the float count, and with it *numPoints,
    // within int.
    if (len > static_cast<size_t>(std::numeric_limits<int>::max()) / 2) return false;
    // The points are gathered in a block that Lua owns: reading their fields can
    // run a metamethod that raises, and the error must not leak the result array.
    auto* staging = static_cast<float*>(lua_newuserdata(L, len * 2 * sizeof(float)));
    for (size_t i = 0; i < len; ++i) {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i + 1));
        Vec2 point;
        // Unlike the vector readers below, one entry that is not a table refuses the whole list.
        bool ok = lua_istable(L, -1) && luaval_to_vec2(L, lua_gettop(L), &point);
        lua_pop(L, 1);
        if (!ok) {
            // The element is already popped; this removes the staging block, which Lua then
            // collects.
            lua_pop(L, 1);
            return false;
        }
        // Point i takes floats 2i and 2i + 1: the third Lua entry (i = 2) is staged in slots 4 and
        // 5.
        staging[2 * i] = point.x;
        staging[2 * i + 1] = point.y;
    }
    // From here until the array reaches the caller no Lua call can raise, so it cannot leak. If
    // the allocation fails, the outputs stay unset and the result is false.
    Vec2* array = new (std::nothrow) Vec2[len];
    if (array) {
        for (size_t i = 0; i < len; ++i) array[i] = Vec2(staging[2 * i], staging[2 * i + 1]);
        *points = array;
        *numPoints = static_cast<int>(len);
    }
    lua_pop(L, 1);
    return array != nullptr;
}

namespace {
// Appends to `ret` without clearing it. Entries that are not tables are skipped, so the vector can
// be shorter than the list: {p, 5, q} adds two elements, and later positions shift down.
template <typename T, typename Convert>
bool tableEntriesToVector(lua_State* L, int lo, std::vector<T>* ret, Convert convert) {
    if (!L || !ret || lua_gettop(L) < lo || !lua_istable(L, lo)) return false;
    size_t len = lua_rawlen(L, lo);
    for (size_t i = 1; i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i));
        if (lua_istable(L, -1)) {
            T value;
            // The entry is passed by its absolute index because the converter pushes keys above
            // it.
            convert(L, lua_gettop(L), &value, "");
            ret->push_back(value);
        }
        lua_pop(L, 1);
    }
    return true;
}
}  // namespace

bool luaval_to_std_vector_vec2(lua_State* L, int lo, std::vector<Vec2>* ret, const char*) {
    return tableEntriesToVector(L, lo, ret, luaval_to_vec2);
}

bool luaval_to_std_vector_vec3(lua_State* L, int lo, std::vector<Vec3>* ret, const char*) {
    return tableEntriesToVector(L, lo, ret, luaval_to_vec3);
}

void vec2_to_luaval(lua_State* L, const Vec2& vec2) { pushRecord(L, {{"x", vec2.x}, {"y", vec2.y}}); }

void vec3_to_luaval(lua_State* L, const Vec3& vec3) { pushRecord(L, {{"x", vec3.x}, {"y", vec3.y}, {"z", vec3.z}}); }

void vec4_to_luaval(lua_State* L, const Vec4& vec4) {
    pushRecord(L, {{"x", vec4.x}, {"y", vec4.y}, {"z", vec4.z}, {"w", vec4.w}});
}

void quaternion_to_luaval(lua_State* L, const Quaternion& inValue) {
    pushRecord(L, {{"x", inValue.x}, {"y", inValue.y}, {"z", inValue.z}, {"w", inValue.w}});
}

void size_to_luaval(lua_State* L, const Size& sz) { pushRecord(L, {{"width", sz.width}, {"height", sz.height}}); }

void rect_to_luaval(lua_State* L, const Rect& rt) {
    pushRecord(L, {{"x", rt.origin.x}, {"y", rt.origin.y}, {"width", rt.size.width}, {"height", rt.size.height}});
}

void color3b_to_luaval(lua_State* L, const Color3B& cc) { pushRecord(L, {{"r", cc.r}, {"g", cc.g}, {"b", cc.b}}); }

void color4b_to_luaval(lua_State* L, const Color4B& cc) {
    pushRecord(L, {{"r", cc.r}, {"g", cc.g}, {"b", cc.b}, {"a", cc.a}});
}

void color4f_to_luaval(lua_State* L, const Color4F& cc) {
    pushRecord(L, {{"r", cc.r}, {"g", cc.g}, {"b", cc.b}, {"a", cc.a}});
}

// Both factors are pushed as Lua floats; a double holds any 32-bit value exactly, so they read
// back unchanged through luaval_to_blendfunc.
void blendfunc_to_luaval(lua_State* L, const BlendFunc& func) { pushRecord(L, {{"src", func.src}, {"dst", func.dst}}); }

bool luaval_to_fontdefinition(lua_State* L, int lo, FontDefinition* outValue, const char* funcName) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    // Values are pushed while the table is still being read, so a relative index has to be fixed
    // first.
    lo = lua_absindex(L, lo);
    // Both effects start disabled, so a definition reused by the caller does not keep an earlier
    // shadow or stroke switched on. Their other settings, and the dimensions, keep the caller's
    // values when the script gives none.
    outValue->_shadow._shadowEnabled = false;
    outValue->_stroke._strokeEnabled = false;
    outValue->_fontFillColor = Color3B::WHITE;

    lua_getfield(L, lo, "fontName");  // ... name
    // A missing name means Arial, and a value that is neither string nor number means an empty
    // name. The type test also keeps lua_tostring from returning null into the string assignment.
    // A number is converted in the stack copy, so the script's table is not changed.
    if (lua_isnil(L, -1)) {
        outValue->_fontName = "Arial";
    } else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        outValue->_fontName = lua_tostring(L, -1);
    } else {
        outValue->_fontName.clear();
    }
    lua_pop(L, 1);
    // Truncated to whole units: 12.9 gives 12, and a missing size gives 32. Missing alignments
    // below read as 0.
    outValue->_fontSize = truncateToInt32(field(L, lo, "fontSize", 32));
    outValue->_alignment = static_cast<TextHAlignment>(truncateToInt32(field(L, lo, "fontAlignmentH")));
    outValue->_vertAlignment = static_cast<TextVAlignment>(truncateToInt32(field(L, lo, "fontAlignmentV")));

    // Nested records are read from a copy on top, so relative indexes stay right.
    auto nested = [&](const char* key, auto convert) {
        // The converters' results are ignored: a value of the wrong type is refused there and
        // leaves whatever default was set before the call.
        lua_getfield(L, lo, key);  // ... value
        if (!lua_isnil(L, -1)) convert(lua_gettop(L));
        lua_pop(L, 1);
    };
    nested("fontFillColor", [&](int at) { luaval_to_color3b(L, at, &outValue->_fontFillColor, funcName); });
    nested("fontDimensions", [&](int at) { luaval_to_size(L, at, &outValue->_dimensions, funcName); });
    if (fieldPresent(L, lo, "shadowEnabled")) {
        nested("shadowEnabled", [&](int at) { luaval_to_boolean(L, at, &outValue->_shadow._shadowEnabled, funcName); });
        // Defaults go in before the script's own fields so that those can override them. The
        // override is per record: shadowOffset = {width = 3} gives 3 by 0, not 3 by 5, because
        // luaval_to_size reads a missing height as 0.
        if (outValue->_shadow._shadowEnabled) {
            outValue->_shadow._shadowOffset = Size(5, 5);
            outValue->_shadow._shadowBlur = 1;
            outValue->_shadow._shadowOpacity = 1;
        }
        nested("shadowOffset", [&](int at) { luaval_to_size(L, at, &outValue->_shadow._shadowOffset, funcName); });
        if (fieldPresent(L, lo, "shadowBlur")) outValue->_shadow._shadowBlur = floatField(L, lo, "shadowBlur");
        if (fieldPresent(L, lo, "shadowOpacity")) outValue->_shadow._shadowOpacity = floatField(L, lo, "shadowOpacity");
    }
    if (fieldPresent(L, lo, "strokeEnabled")) {
        nested("strokeEnabled", [&](int at) { luaval_to_boolean(L, at, &outValue->_stroke._strokeEnabled, funcName); });
        // Stroke fields are read when the flag is true, whereas the shadow fields above are read
        // whenever shadowEnabled is present, even as false.
        if (outValue->_stroke._strokeEnabled) {
            outValue->_stroke._strokeSize = 1;
            outValue->_stroke._strokeColor = Color3B(0, 0, 255);
            nested("strokeColor", [&](int at) { luaval_to_color3b(L, at, &outValue->_stroke._strokeColor, funcName); });
            if (fieldPresent(L, lo, "strokeSize")) outValue->_stroke._strokeSize = floatField(L, lo, "strokeSize");
        }
    }
    return true;
}

// Writes the keys luaval_to_fontdefinition reads. Shadow and stroke settings are written even when
// their flag is false, so the script sees the whole definition.
void fontdefinition_to_luaval(lua_State* L, const FontDefinition& definition) {
    if (!L) return;
    lua_newtable(L);  // t
    lua_pushstring(L, definition._fontName.c_str());
    lua_setfield(L, -2, "fontName");
    setNumber(L, "fontSize", definition._fontSize);
    setNumber(L, "fontAlignmentH", static_cast<int>(definition._alignment));
    setNumber(L, "fontAlignmentV", static_cast<int>(definition._vertAlignment));
    // Each nested value lands above the table, and lua_setfield must take it off before the next
    // setNumber, which expects the table on top.
    color3b_to_luaval(L, definition._fontFillColor);  // t colour
    lua_setfield(L, -2, "fontFillColor");
    size_to_luaval(L, definition._dimensions);
    lua_setfield(L, -2, "fontDimensions");
    lua_pushboolean(L, definition._shadow._shadowEnabled);
    lua_setfield(L, -2, "shadowEnabled");
    size_to_luaval(L, definition._shadow._shadowOffset);
    lua_setfield(L, -2, "shadowOffset");
    setNumber(L, "shadowBlur", definition._shadow._shadowBlur);
    setNumber(L, "shadowOpacity", definition._shadow._shadowOpacity);
    lua_pushboolean(L, definition._stroke._strokeEnabled);
    lua_setfield(L, -2, "strokeEnabled");
    color3b_to_luaval(L, definition._stroke._strokeColor);
    lua_setfield(L, -2, "strokeColor");
    setNumber(L, "strokeSize", definition._stroke._strokeSize);
}

void affinetransform_to_luaval(lua_State* L, const AffineTransform& inValue) {
    pushRecord(L, {{"a", inValue.a},
                   {"b", inValue.b},
                   {"c", inValue.c},
                   {"d", inValue.d},
                   {"tx", inValue.tx},
                   {"ty", inValue.ty}});
}

void mat4_to_luaval(lua_State* L, const Mat4& mat) {
    if (!L) return;
    lua_newtable(L);
    for (int i = 0; i < 16; ++i) {
        lua_pushnumber(L, mat.m[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

// A list of points the engine keeps, walked as each point's table is pushed:
// no collector step (and so no finalizer changing the list) meanwhile.
void points_to_luaval(lua_State* L, const Vec2* pt, int count) {
    if (!L) return;
    // Constructed before the table, so the pause covers its allocation too and lasts until the
    // function returns. A count of 0 gives an empty table and never reads `pt`.
    const CollectorPause pause(L);
    lua_newtable(L);
    for (int i = 0; i < count; ++i) {
        vec2_to_luaval(L, pt[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

void std_vector_vec3_to_luaval(lua_State* L, const std::vector<Vec3>& inValue) {
    if (!L) return;
    // The same guard as in points_to_luaval: a finalizer that grew or emptied the vector would
    // invalidate the loop's iterators.
    const CollectorPause pause(L);
    lua_newtable(L);
    lua_Integer index = 1;
    for (const Vec3& v : inValue) {
        vec3_to_luaval(L, v);
        lua_rawseti(L, -2, index++);
    }
}
