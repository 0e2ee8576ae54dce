/*
 * Copies containers between Lua tables and C++ in both directions. Towards C++, convertValue picks
 * a vector or a map for a table and recurses through convertVector and convertMap, which share one
 * TablePath so that nesting stays bounded. Towards Lua, pushElement and setValue recurse with a
 * depth count, under a collector pause held by the public function. Flat lists and vertex
 * structures have their own shorter routes. The readers add to the container they are given
 * without clearing it, and after a failure it may hold the entries read so far.
 */
#include "scripting/lua/conversions/LuaContainerConversions.h"

#include <cstdlib>

#include "foundation/base/NumberConversions.h"
#include "scripting/lua/conversions/LuaValueConversions.h"
#include "scripting/lua/conversions/NestingPath.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua.h"

using namespace stage2d;

namespace {

// The 0 means no default: a missing argument is not accepted as a table.
bool isTable(lua_State* L, int lo) {
    tolua_Error err;
    return tolua_istable(L, lo, 0, &err) != 0;
}

bool tableWithinStack(lua_State* L, int lo) { return lua_gettop(L) >= lo && lua_istable(L, lo); }

// A table whose entry 1 is not nil is a vector; any other table is a map.
// Entries are read raw here and in every container conversion: a metamethod
// could raise a script error while half-built C++ containers are alive.
bool isVectorTable(lua_State* L, int lo) {
    // {10, 20} is a vector, while {x = 1}, {[2] = 5} and the empty table are maps. A table with
    // both an entry 1 and named keys counts as a vector, and its named keys are dropped.
    lua_rawgeti(L, lo, 1);
    bool vector = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return vector;
}

bool isConvertibleValue(int type) {
    return type == LUA_TTABLE || type == LUA_TSTRING || type == LUA_TBOOLEAN || type == LUA_TNUMBER;
}

// The text of the key on top of the stack, read on a copy so that a number key
// is not converted in place (which would break lua_next).
std::string keyText(lua_State* L) {
    // The key is read at -2 because the value lies above it, so this must be called while the pair
    // from lua_next is on top.
    lua_pushvalue(L, -2);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    std::string key(text, size);
    lua_pop(L, 1);
    return key;
}

bool isKey(lua_State* L, int index) {
    int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

using TablePath = NestingPath<kMaxScriptTableDepth>;

// key, value, a copy of the key, the next level's entry
constexpr int kSlotsPerLevel = 4;

// Declared ahead because tables nest: convertVector and convertMap call it for their elements, and
// it calls them for tables.
bool convertValue(lua_State* L, int lo, Value* ret, TablePath& path);

// `lo` must be an absolute index, as elements are pushed while it is in use. Elements of a kind
// with no Value form are skipped and later ones move up: {1, print, 3} gives two elements. A
// nested table that cannot be converted fails the whole vector.
bool convertVector(lua_State* L, int lo, ValueVector* ret, TablePath& path) {
    if (!path.enterTable(L, lo, kSlotsPerLevel)) return false;
    bool ok = true;
    const size_t len = lua_rawlen(L, lo);
    for (size_t i = 1; ok && i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i)); /* ... element */
        if (isConvertibleValue(lua_type(L, -1))) {
            Value value;
            // The element was just pushed, so the stack top is its absolute index, which the
            // nested conversion needs.
            ok = convertValue(L, lua_gettop(L), &value, path);
            if (ok) ret->push_back(std::move(value));
        }
        lua_pop(L, 1);
    }
    // Reached on failure as well, since the loop ends through `ok` and not by a return: each
    // entered table is left again.
    path.leave();
    return ok;
}

// Entries come in lua_next's unspecified order. Keys 1 and "1" both give the text "1", so when a
// table holds both, the one visited later wins. `makeKey` turns the key's text into the key type
// of the map.
template <typename Map, typename MakeKey>
bool convertMap(lua_State* L, int lo, Map* ret, TablePath& path, MakeKey makeKey) {
    if (!path.enterTable(L, lo, kSlotsPerLevel)) return false;
    bool ok = true;
    lua_pushnil(L);                /* ... nil */
    while (lua_next(L, lo) != 0) { /* ... key value */
        if (isKey(L, -2) && isConvertibleValue(lua_type(L, -1))) {
            Value value;
            ok = convertValue(L, lua_gettop(L), &value, path);
            if (ok) (*ret)[makeKey(keyText(L))] = std::move(value);
        }
        lua_pop(L, 1); /* ... key */
        // When the walk stops early, lua_next does not consume the key, so it is popped here to
        // keep the stack balanced.
        if (!ok) {
            lua_pop(L, 1); /* ... */
            break;
        }
    }
    path.leave();
    return ok;
}

std::string textKey(std::string key) { return key; }
// Text without leading digits gives 0 and "3.5" gives 3, so different script keys can end up on
// one integer key.
int integerKey(const std::string& key) { return std::atoi(key.c_str()); }

bool convertValue(lua_State* L, int lo, Value* ret, TablePath& path) {
    switch (lua_type(L, lo)) {
        case LUA_TTABLE:
            if (isVectorTable(L, lo)) {
                // Built in a local, so a nested table that fails leaves *ret as it was.
                ValueVector vector;
                if (!convertVector(L, lo, &vector, path)) return false;
                *ret = Value(std::move(vector));
            } else {
                ValueMap map;
                if (!convertMap(L, lo, &map, path, textKey)) return false;
                *ret = Value(std::move(map));
            }
            return true;
        case LUA_TSTRING: {
            // The length is taken along so that text with zero bytes inside is kept whole.
            size_t size = 0;
            const char* text = lua_tolstring(L, lo, &size);
            *ret = Value(std::string(text, size));
            return true;
        }
        case LUA_TBOOLEAN:
            *ret = Value(lua_toboolean(L, lo) != 0);
            return true;
        // Script integers become doubles too: 5 arrives as 5.0, and integers beyond 2^53 may lose
        // their last digits.
        case LUA_TNUMBER:
            *ret = Value(static_cast<double>(lua_tonumber(L, lo)));
            return true;
        // Nil, functions, userdata and the like count as success and leave *ret untouched, so the
        // caller's initial value stands.
        default:
            return true;
    }
}

void setValue(lua_State* L, const char* key, const Value& value, int depth);

}  // namespace

bool luaval_to_ccvalue(lua_State* L, int lo, Value* ret, const char*) {
    if (!L || !ret) return false;
    TablePath path;
    // The index is made absolute here, once for the whole recursion, which pushes onto the stack
    // as it goes.
    return convertValue(L, lua_absindex(L, lo), ret, path);
}

bool luaval_to_ccvaluevector(lua_State* L, int lo, ValueVector* ret, const char*) {
    if (!L || !ret || !isTable(L, lo)) return false;
    TablePath path;
    return convertVector(L, lua_absindex(L, lo), ret, path);
}

bool luaval_to_ccvaluemap(lua_State* L, int lo, ValueMap* ret, const char*) {
    if (!L || !ret || !isTable(L, lo)) return false;
    TablePath path;
    return convertMap(L, lua_absindex(L, lo), ret, path, textKey);
}

bool luaval_to_ccvaluemapintkey(lua_State* L, int lo, ValueMapIntKey* ret, const char*) {
    if (!L || !ret || !isTable(L, lo)) return false;
    TablePath path;
    return convertMap(L, lua_absindex(L, lo), ret, path, integerKey);
}

bool luavals_variadic_to_ccvaluevector(lua_State* L, int argc, ValueVector* ret) {
    if (!L || !ret || argc == 0) return false;
    for (int i = 0; i < argc; ++i) {
        // The values start at stack index 2, after the first argument: with argc 3, indices 2, 3
        // and 4 are read. Arguments with no Value form are skipped, so the result can be shorter
        // than argc.
        int index = i + 2;
        if (isConvertibleValue(lua_type(L, index))) {
            Value value;
            // Each argument starts a new path, so the nesting of one does not count against the
            // next.
            TablePath path;
            if (!convertValue(L, index, &value, path)) return false;
            ret->push_back(std::move(value));
        }
    }
    return true;
}

namespace {

// Pushes a Value as an element of a vector or map; integers become Lua floats in
// vectors and Lua integers in maps. Returns false (pushing nothing) for the
// kinds that have no script form, and for containers nested deeper than
// kMaxPushedValueDepth (or beyond what the Lua stack can hold): they are left
// out rather than overflowing the stack. `depth` counts the containers around
// the value.
bool pushElement(lua_State* L, const Value& value, bool integersAsIntegers, int depth) {
    switch (value.getType()) {
        case Value::Type::INTEGER:
            // The integer 3 becomes 3 in a map and 3.0 in a vector; scripts see the difference in
            // tostring and math.type.
            if (integersAsIntegers)
                lua_pushinteger(L, value.asInt());
            else
                lua_pushnumber(L, value.asInt());
            return true;
        case Value::Type::FLOAT:
        case Value::Type::DOUBLE:
            lua_pushnumber(L, value.asDouble());
            return true;
        case Value::Type::BOOLEAN:
            lua_pushboolean(L, value.asBool());
            return true;
        case Value::Type::STRING: {
            const std::string& text = value.asString();
            lua_pushlstring(L, text.data(), text.size());
            return true;
        }
        case Value::Type::VECTOR:
        case Value::Type::MAP:
        case Value::Type::INT_KEY_MAP:
            break;
        default:
            return false;
    }
    // Checked before anything is pushed, so a refusal leaves the stack as it was. Each nested
    // container repeats the check for its own slots.
    if (depth >= kMaxPushedValueDepth || !lua_checkstack(L, 3)) return false;  // table, key, value
    lua_newtable(L);                                                           /* ... t */
    if (value.getType() == Value::Type::VECTOR) {
        // The index moves on only when an element was pushed, so elements left out make no hole in
        // the sequence.
        lua_Integer index = 1;
        for (const Value& element : value.asValueVector())
            if (pushElement(L, element, false, depth + 1)) lua_rawseti(L, -2, index++); /* ... t */
    } else if (value.getType() == Value::Type::MAP) {
        for (const auto& [key, element] : value.asValueMap()) setValue(L, key.c_str(), element, depth + 1);
    } else {
        // Integer keys go out as text: key 7 is read in the script as t["7"], not t[7].
        for (const auto& [key, element] : value.asIntKeyMap())
            setValue(L, std::to_string(key).c_str(), element, depth + 1);
    }
    return true;
}

// Expects the table on top of the stack and leaves it there. The key goes on before it is known
// whether the value has a script form, so it is popped again when there is none.
void setValue(lua_State* L, const char* key, const Value& value, int depth) {
    lua_pushstring(L, key);                 /* ... t k */
    if (pushElement(L, value, true, depth)) /* ... t k v */
        lua_rawset(L, -3);                  /* ... t */
    else
        lua_pop(L, 1); /* ... t */
}

}  // namespace

// The pushes below walk containers the engine may keep (a map's properties,
// the search paths) and allocate as they go: a collector step could run a
// finalizer that changes the container under the walk. The collector takes no
// step while one is pushed (CollectorPause.h).

void ccvalue_to_luaval(lua_State* L, const Value& inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    // Exactly one value is pushed whatever the input, with nil for a kind that has no script form.
    if (!pushElement(L, inValue, true, 0)) lua_pushnil(L);
}

void ccvaluevector_to_luaval(lua_State* L, const ValueVector& inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    // This outer table is already one container, so its elements start at depth 1, where
    // ccvalue_to_luaval starts at 0.
    lua_newtable(L);
    lua_Integer index = 1;
    for (const Value& value : inValue)
        if (pushElement(L, value, false, 1)) lua_rawseti(L, -2, index++);
}

void ccvaluemap_to_luaval(lua_State* L, const ValueMap& inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    lua_newtable(L);
    for (const auto& [key, value] : inValue) setValue(L, key.c_str(), value, 1);
}

void ccvaluemapintkey_to_luaval(lua_State* L, const ValueMapIntKey& inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    lua_newtable(L);
    for (const auto& [key, value] : inValue) setValue(L, std::to_string(key).c_str(), value, 1);
}

namespace {
// Shared walk of the flat list readers: `accept` tests the entry on top of the stack and `read`
// converts it. Entries not accepted are skipped without failing, so the result is true for any
// table, even when nothing was added.
template <typename T, typename Accept, typename Read>
bool arrayEntries(lua_State* L, int lo, std::vector<T>* ret, Accept accept, Read read) {
    if (!L || !ret || !tableWithinStack(L, lo)) return false;
    size_t len = lua_rawlen(L, lo);
    for (size_t i = 1; i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i));
        if (accept(L)) ret->push_back(read(L));
        lua_pop(L, 1);
    }
    return true;
}

bool isStringOrNumber(lua_State* L) { return isKey(L, -1); }
// Text that reads as a number passes too: {1, "2", "x"} gives 1 and 2 in the numeric readers.
bool isNumeric(lua_State* L) { return lua_isnumber(L, -1) != 0; }
}  // namespace

bool luaval_to_std_vector_string(lua_State* L, int lo, std::vector<std::string>* ret, const char*) {
    return arrayEntries(L, lo, ret, isStringOrNumber, [](lua_State* s) {
        size_t size = 0;
        // A number is turned into text in place, but only in the stack's copy; the table keeps its
        // number.
        const char* text = lua_tolstring(s, -1, &size);
        return std::string(text, size);
    });
}

bool luaval_to_std_vector_int(lua_State* L, int lo, std::vector<int>* ret, const char*) {
    return arrayEntries(L, lo, ret, isNumeric, [](lua_State* s) { return truncateToInt32(lua_tonumber(s, -1)); });
}

bool luaval_to_std_vector_float(lua_State* L, int lo, std::vector<float>* ret, const char*) {
    return arrayEntries(L, lo, ret, isNumeric, [](lua_State* s) { return static_cast<float>(lua_tonumber(s, -1)); });
}

bool luaval_to_std_vector_ushort(lua_State* L, int lo, std::vector<unsigned short>* ret, const char*) {
    return arrayEntries(L, lo, ret, isNumeric,
                        [](lua_State* s) { return lowBits<uint16_t>(truncateToInt32(lua_tonumber(s, -1))); });
}

// `lo` must be a positive index, because lua_next uses it with the key lying on top. Pairs whose
// key or value is neither text nor number are skipped.
bool luaval_to_std_map_string_string(lua_State* L, int lo, std::map<std::string, std::string>* ret, const char*) {
    if (!L || !ret || !tableWithinStack(L, lo)) return false;
    lua_pushnil(L);
    while (lua_next(L, lo) != 0) {
        if (isKey(L, -2) && isKey(L, -1)) {
            std::string key = keyText(L);
            size_t size = 0;
            const char* text = lua_tolstring(L, -1, &size);  // the value may convert in place
            (*ret)[key] = std::string(text, size);
        }
        lua_pop(L, 1);
    }
    return true;
}

void ccvector_std_string_to_luaval(lua_State* L, const std::vector<std::string>& inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    lua_newtable(L);
    lua_Integer index = 1;
    for (const std::string& text : inValue) {
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, index++);
    }
}

namespace {
template <typename T>
void numbersToLuaval(lua_State* L, const std::vector<T>& inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    lua_newtable(L);
    lua_Integer index = 1;
    for (T value : inValue) {
        // Integers are pushed as Lua floats as well, so an int 3 arrives in the script as 3.0.
        lua_pushnumber(L, static_cast<lua_Number>(value));
        lua_rawseti(L, -2, index++);
    }
}
}  // namespace

void ccvector_int_to_luaval(lua_State* L, const std::vector<int>& inValue) { numbersToLuaval(L, inValue); }

void ccvector_float_to_luaval(lua_State* L, const std::vector<float>& inValue) { numbersToLuaval(L, inValue); }

void ccvector_ushort_to_luaval(lua_State* L, const std::vector<unsigned short>& inValue) {
    numbersToLuaval(L, inValue);
}

void std_map_string_string_to_luaval(lua_State* L, const std::map<std::string, std::string>& inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    lua_newtable(L);
    for (const auto& [key, value] : inValue) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushlstring(L, value.data(), value.size());
        lua_rawset(L, -3);
    }
}

bool luaval_to_tex2f(lua_State* L, int lo, Tex2F* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    lua_getfield(L, lo, "u");
    // A missing field gives 0, and so does one that lua_tonumber cannot convert. These named
    // fields are read with lua_getfield, so metamethods apply here, unlike in the raw list reads.
    outValue->u = lua_isnil(L, -1) ? 0.0f : static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    lua_getfield(L, lo, "v");
    outValue->v = lua_isnil(L, -1) ? 0.0f : static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return true;
}

bool luaval_to_v3f_c4b_t2f(lua_State* L, int lo, V3F_C4B_T2F* outValue, const char*) {
    if (!L || !outValue || !isTable(L, lo)) return false;
    // Once one part fails, the later conversions are skipped, but each field is still pushed and
    // popped, which keeps the stack level. Parts converted before the failure stay written in
    // *outValue.
    bool ok = true;
    lua_getfield(L, lo, "vertices");
    ok = ok && lua_istable(L, -1) && luaval_to_vec3(L, lua_gettop(L), &outValue->vertices);
    lua_pop(L, 1);
    lua_getfield(L, lo, "colors");
    ok = ok && lua_istable(L, -1) && luaval_to_color4b(L, lua_gettop(L), &outValue->colors);
    lua_pop(L, 1);
    lua_getfield(L, lo, "texCoords");
    ok = ok && lua_istable(L, -1) && luaval_to_tex2f(L, lua_gettop(L), &outValue->texCoords);
    lua_pop(L, 1);
    return ok;
}

bool luaval_to_std_vector_v3f_c4b_t2f(lua_State* L, int lo, std::vector<V3F_C4B_T2F>* ret, const char*) {
    if (!L || !ret || !tableWithinStack(L, lo)) return false;
    size_t len = lua_rawlen(L, lo);
    for (size_t i = 1; i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i));
        bool ok = true;
        // An entry that is not a table is skipped, while a table that is not a full vertex fails
        // the whole call; vertices read before it remain in *ret.
        if (lua_istable(L, -1)) {
            V3F_C4B_T2F vertex;
            ok = luaval_to_v3f_c4b_t2f(L, lua_gettop(L), &vertex);
            if (ok) ret->push_back(vertex);
        }
        // Popped before the failure is acted on, so that the early return leaves no entry behind
        // on the stack.
        lua_pop(L, 1);
        if (!ok) return false;
    }
    return true;
}
