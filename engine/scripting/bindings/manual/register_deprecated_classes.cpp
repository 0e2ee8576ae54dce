// Argument checks follow the binding runtime's: each function tests every
// argument first and raises "#ferror in function '<name>'." naming the one that
// failed; a nil receiver raises "invalid 'self' in function '<name>'".

#include "scripting/bindings/manual/register_deprecated_classes.h"
#include "foundation/base/NumberConversions.h"

#include "scripting/bindings/manual/DeprecatedLabelBindings.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <lua.hpp>

#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/String.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "scripting/lua/conversions/LuaValueConversions.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace {

using stage2d::__Array;
using stage2d::__String;
using stage2d::Ref;

// ---- checks ---------------------------------------------------------------

// One expected argument: a kind and, for user types, the type name.
enum class Arg { Number, String, Bool, OptionalBool, Object, Array };

// A live object of `type`: the type test alone lets nil and destroyed objects
// through, and an array must never store or compare through a null element.
bool liveObjectAt(lua_State* L, int index, const char* type, tolua_Error* err) {
    // This test fills err itself when it fails, so only the null case below needs a hand-made
    // record.
    if (!tolua_isusertype(L, index, type, 0, err)) return false;
    if (tolua_tousertype(L, index, nullptr) != nullptr) return true;
    // The type test passed, so err holds no failure yet. argumentError hands it to tolua_error,
    // which builds its message from the index and type set here.
    err->index = index;
    err->array = 0;
    err->type = type;
    return false;
}

// Tests arguments from index `first` on, then that nothing follows.
bool argumentsFit(lua_State* L, int first, std::initializer_list<Arg> args, tolua_Error* err) {
    // The index moves on one per expected argument and the loop stops at the first misfit, so err
    // describes the leftmost bad one. For {Object, Number} with first = 2, indexes 2 and 3 are
    // tested and index 4 must be empty.
    int index = first;
    for (Arg arg : args) {
        bool ok = false;
        switch (arg) {
            case Arg::Number:
                ok = tolua_isnumber(L, index, 0, err) != 0;
                break;
            case Arg::String:
                ok = tolua_isstring(L, index, 0, err) != 0;
                break;
            case Arg::Bool:
                ok = tolua_isboolean(L, index, 0, err) != 0;
                break;
            case Arg::OptionalBool:
                // The 1 lets the argument be left out. The bodies read it back with a default of
                // 1, so a missing flag counts as true.
                ok = tolua_isboolean(L, index, 1, err) != 0;
                break;
            case Arg::Object:
                ok = liveObjectAt(L, index, "cc.Ref", err);
                break;
            case Arg::Array:  // each function says what a missing array does
                // Unlike Object, this lets nil through, so code that reads an Array argument has
                // to test the pointer before use.
                ok = tolua_isusertype(L, index, "CCArray", 0, err) != 0;
                break;
        }
        if (!ok) return false;
        ++index;
    }
    // An extra argument is an error too. When an optional flag was left out, index is already past
    // the top of the stack and this still passes.
    return tolua_isnoobj(L, index, err) != 0;
}

// Raises the argument error of `name` (does not return).
int argumentError(lua_State* L, const char* name, tolua_Error* err) {
    char text[128];  // a plain buffer: tolua_error long-jumps
    std::snprintf(text, sizeof text, "#ferror in function '%s'.", name);
    // The leading '#' of the text makes tolua_error add the expected and actual types from err.
    // The return below only lets callers write "return argumentError(...)".
    tolua_error(L, text, err);
    return 0;
}

// Used once the argument tests have passed but the receiver turns out to be null. The text has no
// leading '#', so no error record goes with it.
int selfError(lua_State* L, const char* name) {
    char text[128];
    std::snprintf(text, sizeof text, "invalid 'self' in function '%s'", name);
    tolua_error(L, text, nullptr);
    return 0;
}

// Indexes are numbers truncated toward zero and taken as unsigned 32-bit.
std::uint32_t indexAt(lua_State* L, int index) {
    // The cast keeps the low 32 bits: 2.9 gives 2, -0.5 gives 0 and -1 gives 4294967295. A
    // negative index thus becomes a huge one, which the range tests then refuse without a separate
    // test for the sign.
    return static_cast<std::uint32_t>(stage2d::truncateToInt64(tolua_tonumber(L, index, 0)));
}

// The receiver or an object argument, held for the running bound call
// (CallHolds.h): a finalizer that a later conversion runs may drop its last
// owner.
template <class T>
T* heldAt(lua_State* L, int index) {
    // The default is null, so an absent value comes back as null and the caller has to test for
    // it.
    T* object = proxyPointerAs<T>(tolua_tousertype(L, index, nullptr));
    stage2d::holdForBoundCall(object);
    return object;
}
Ref* objectAt(lua_State* L, int index) { return heldAt<Ref>(L, index); }
__Array* arrayAt(lua_State* L, int index) { return heldAt<__Array>(L, index); }

void pushObject(lua_State* L, Ref* object, const char* type) { object_to_luaval(L, type, object); }

// An element: under the script type its proxy already has (so a string read
// back is still a "CCString"), else as "cc.Ref".
void pushElement(lua_State* L, Ref* object) {
    // An id of 0 means that no script type can be looked up for the object. A null element takes
    // this way too, so callers may pass the result of a failed range test straight in.
    if (object == nullptr || object->_luaID == 0) {
        pushObject(L, object, "cc.Ref");
        return;
    }
    // This registry table maps an object's _luaID to the name of its script type.
    lua_getfield(L, LUA_REGISTRYINDEX, "toluafix_refid_type_mapping"); /* types */
    // Both branches push exactly one value. The stack then has the same depth either way, which
    // the replace and pop at the end rely on.
    if (lua_istable(L, -1))
        lua_rawgeti(L, -1, object->_luaID); /* types type */
    else
        lua_pushnil(L); /* types nil */
    // The type pointer belongs to the Lua string on the stack, so that string has to stay there
    // until pushObject has used it. An id without a recorded name falls back to "cc.Ref".
    const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "cc.Ref";
    pushObject(L, object, type); /* types type proxy */
    // The proxy takes the slot of the types table and the pop drops the type name, so the function
    // leaves just one new value, as the short path above does.
    lua_replace(L, -3);          /* proxy type */
    lua_pop(L, 1);               /* proxy */
}

// ---- geometry -------------------------------------------------------------

template <int Count>
bool geometryForm(lua_State* L, const char* type, tolua_Error* err, float* values) {
    // Tests one call form: the class table at 1, then exactly Count numbers. Nothing is written to
    // values until every test has passed, so a failed try leaves the caller's zeros intact for the
    // next form.
    if (!tolua_isusertable(L, 1, type, 0, err)) return false;
    for (int i = 0; i < Count; ++i)
        if (!tolua_isnumber(L, 2 + i, 0, err)) return false;
    // Without this test, the form with Count = 0 would accept a call with any arguments at all.
    if (!tolua_isnoobj(L, 2 + Count, err)) return false;
    // Script numbers are narrowed to float here.
    for (int i = 0; i < Count; ++i) values[i] = static_cast<float>(tolua_tonumber(L, 2 + i, 0));
    return true;
}

// Shared constructor for the geometry classes: it accepts either all Count numbers or none, and
// push turns the floats into the script value.
template <int Count>
int newGeometry(lua_State* L, const char* type, void (*push)(lua_State*, const float*)) {
    tolua_Error err;
    // The zeros are the result of the form without arguments, so CCPoint:new() gives (0, 0). The
    // size is at least 1 because C++ has no arrays of length zero.
    float values[Count > 0 ? Count : 1] = {};
    // The full form is tried first. When both fail, err comes from the second try: for
    // CCPoint:new(5) the full form misses argument 3, then the empty form finds argument 2 where
    // it expects nothing, and argument 2 is reported.
    if (geometryForm<Count>(L, type, &err, values) || geometryForm<0>(L, type, &err, values)) {
        push(L, values);
        return 1;
    }
    return argumentError(L, "new", &err);
}

int newPoint(lua_State* L) {
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // newGeometry takes. The same holds for the other two constructors.
    return newGeometry<2>(L, "CCPoint",
                          [](lua_State* s, const float* v) { vec2_to_luaval(s, stage2d::Vec2(v[0], v[1])); });
}
int newRect(lua_State* L) {
    // Four numbers or none: a call with one, two or three raises the argument error.
    return newGeometry<4>(
        L, "CCRect", [](lua_State* s, const float* v) { rect_to_luaval(s, stage2d::Rect(v[0], v[1], v[2], v[3])); });
}
int newSize(lua_State* L) {
    return newGeometry<2>(L, "CCSize",
                          [](lua_State* s, const float* v) { size_to_luaval(s, stage2d::Size(v[0], v[1])); });
}

// ---- CCArray ----------------------------------------------------------------

// A class-table function: argument 1 is the class table.
template <class Make>
int arrayFactory(lua_State* L, const char* name, std::initializer_list<Arg> args, Make make) {
    // make runs only after all tests have passed, so the lambdas may read their arguments from
    // index 2 on without testing the types again.
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "CCArray", 0, &err) || !argumentsFit(L, 2, args, &err))
        return argumentError(L, name, &err);
    // One result is returned even when make gives null, as it does for a nil path or array.
    pushObject(L, make(), "CCArray");
    return 1;
}

// A method: self at 1, tested as "CCArray".
template <class Body>
int arrayMethod(lua_State* L, const char* name, std::initializer_list<Arg> args, Body body) {
    // The type test lets a nil or destroyed receiver through, which is why the pointer is tested
    // separately below. The arguments are tested before that, so a call that is wrong in both ways
    // reports the argument.
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCArray", 0, &err) || !argumentsFit(L, 2, args, &err))
        return argumentError(L, name, &err);
    __Array* self = arrayAt(L, 1);
    if (self == nullptr) return selfError(L, name);
    // The body pushes its own results and returns how many there are.
    return body(self);
}

int arrayCreate(lua_State* L) {
    return arrayFactory(L, "create", {}, [] { return __Array::create(); });
}
int arrayCreateWithObject(lua_State* L) {
    return arrayFactory(L, "createWithObject", {Arg::Object},
                        [L] { return __Array::createWithObject(objectAt(L, 2)); });
}
int arrayCreateWithArray(lua_State* L) {
    return arrayFactory(L, "createWithArray", {Arg::Array}, [L]() -> __Array* {
        __Array* other = arrayAt(L, 2);
        // A nil argument makes no array, rather than an empty one.
        return other != nullptr ? __Array::createWithArray(other) : nullptr;
    });
}
int arrayCreateWithCapacity(lua_State* L) {
    return arrayFactory(L, "createWithCapacity", {Arg::Number}, [L] {
        // A fractional capacity is cut toward zero: 10.7 asks for 10.
        return __Array::createWithCapacity(static_cast<ssize_t>(stage2d::truncateToInt64(tolua_tonumber(L, 2, 0))));
    });
}
int arrayCreateWithContentsOfFile(lua_State* L) {
    return arrayFactory(L, "createWithContentsOfFile", {Arg::String}, [L]() -> __Array* {
        // The string test lets nil through: no path, no array.
        const char* path = lua_tostring(L, 2);
        return path != nullptr ? __Array::createWithContentsOfFile(path) : nullptr;
    });
}

// An index the array can read or remove at; out-of-range indexes do nothing
// rather than read past the array.
bool inRange(__Array* self, std::uint32_t index) { return index < static_cast<std::uint64_t>(self->count()); }

int arrayCount(lua_State* L) {
    return arrayMethod(L, "count", {}, [L](__Array* self) {
        lua_pushinteger(L, self->count());
        return 1;
    });
}
int arrayCapacity(lua_State* L) {
    return arrayMethod(L, "capacity", {}, [L](__Array* self) {
        lua_pushinteger(L, self->capacity());
        return 1;
    });
}
int arrayIndexOfObject(lua_State* L) {
    return arrayMethod(L, "indexOfObject", {Arg::Object}, [L](__Array* self) {
        // The cast gives the position the same unsigned 32-bit form that indexAt produces. Should
        // the array answer -1, the script gets 4294967295 where lua_Integer has 64 bits, and
        // passing that back as an index is refused as out of range.
        lua_pushinteger(L, static_cast<std::uint32_t>(self->indexOfObject(objectAt(L, 2))));
        return 1;
    });
}
int arrayObjectAtIndex(lua_State* L) {
    return arrayMethod(L, "objectAtIndex", {Arg::Number}, [L](__Array* self) {
        const std::uint32_t index = indexAt(L, 2);
        // With 3 elements, indexes 0 to 2 read an element. Both 3 and -1, which indexAt turns into
        // 4294967295, push the null element instead.
        pushElement(L, inRange(self, index) ? self->objectAtIndex(index) : nullptr);
        return 1;
    });
}
int arrayLastObject(lua_State* L) {
    return arrayMethod(L, "lastObject", {}, [L](__Array* self) {
        pushElement(L, self->lastObject());
        return 1;
    });
}
int arrayRandomObject(lua_State* L) {
    return arrayMethod(L, "randomObject", {}, [L](__Array* self) {
        pushElement(L, self->randomObject());
        return 1;
    });
}
int arrayIsEqualToArray(lua_State* L) {
    return arrayMethod(L, "isEqualToArray", {Arg::Array}, [L](__Array* self) {
        __Array* other = arrayAt(L, 2);
        // A nil array compares as not equal. The left test also keeps null from reaching
        // isEqualToArray.
        lua_pushboolean(L, other != nullptr && self->isEqualToArray(other));
        return 1;
    });
}
int arrayContainsObject(lua_State* L) {
    return arrayMethod(L, "containsObject", {Arg::Object}, [L](__Array* self) {
        lua_pushboolean(L, self->containsObject(objectAt(L, 2)));
        return 1;
    });
}
int arrayAddObject(lua_State* L) {
    return arrayMethod(L, "addObject", {Arg::Object}, [L](__Array* self) {
        // The Object test has already raised an error for nil. This second test keeps null out of
        // the array whatever the conversion gives.
        if (Ref* object = objectAt(L, 2)) self->addObject(object);
        return 0;
    });
}
int arrayAddObjectsFromArray(lua_State* L) {
    return arrayMethod(L, "addObjectsFromArray", {Arg::Array}, [L](__Array* self) {
        // A nil array adds nothing and raises no error.
        if (__Array* other = arrayAt(L, 2)) self->addObjectsFromArray(other);
        return 0;
    });
}
int arrayInsertObject(lua_State* L) {
    return arrayMethod(L, "insertObject", {Arg::Object, Arg::Number}, [L](__Array* self) {
        Ref* object = objectAt(L, 2);
        const std::uint32_t index = indexAt(L, 3);
        // The bound is count itself, not count - 1, because inserting at the end is allowed: with
        // 3 elements, indexes 0 to 3 are accepted and 4 is ignored. That is why inRange is not
        // used here.
        if (object != nullptr && index <= static_cast<std::uint64_t>(self->count())) self->insertObject(object, index);
        return 0;
    });
}
int arrayRemoveLastObject(lua_State* L) {
    return arrayMethod(L, "removeLastObject", {Arg::OptionalBool}, [L](__Array* self) {
        // On an empty array the call does nothing. The flag is the first argument after self,
        // hence index 2, and is true when left out.
        if (self->count() > 0) self->removeLastObject(tolua_toboolean(L, 2, 1) != 0);
        return 0;
    });
}
int arrayRemoveObject(lua_State* L) {
    return arrayMethod(L, "removeObject", {Arg::Object, Arg::OptionalBool}, [L](__Array* self) {
        // The object takes index 2, so the optional flag is read from index 3.
        if (Ref* object = objectAt(L, 2)) self->removeObject(object, tolua_toboolean(L, 3, 1) != 0);
        return 0;
    });
}
int arrayRemoveObjectAtIndex(lua_State* L) {
    return arrayMethod(L, "removeObjectAtIndex", {Arg::Number, Arg::OptionalBool}, [L](__Array* self) {
        const std::uint32_t index = indexAt(L, 2);
        // The range test comes first, so an index beyond the end leaves the array as it was and
        // raises no error.
        if (inRange(self, index)) self->removeObjectAtIndex(index, tolua_toboolean(L, 3, 1) != 0);
        return 0;
    });
}
int arrayRemoveObjectsInArray(lua_State* L) {
    return arrayMethod(L, "removeObjectsInArray", {Arg::Array}, [L](__Array* self) {
        // A nil array removes nothing.
        if (__Array* other = arrayAt(L, 2)) self->removeObjectsInArray(other);
        return 0;
    });
}
int arrayRemoveAllObjects(lua_State* L) {
    return arrayMethod(L, "removeAllObjects", {}, [](__Array* self) {
        self->removeAllObjects();
        return 0;
    });
}
int arrayFastRemoveObject(lua_State* L) {
    return arrayMethod(L, "fastRemoveObject", {Arg::Object}, [L](__Array* self) {
        if (Ref* object = objectAt(L, 2)) self->fastRemoveObject(object);
        return 0;
    });
}
int arrayFastRemoveObjectAtIndex(lua_State* L) {
    return arrayMethod(L, "fastRemoveObjectAtIndex", {Arg::Number}, [L](__Array* self) {
        const std::uint32_t index = indexAt(L, 2);
        if (inRange(self, index)) self->fastRemoveObjectAtIndex(index);
        return 0;
    });
}
int arrayExchangeObject(lua_State* L) {
    return arrayMethod(L, "exchangeObject", {Arg::Object, Arg::Object}, [L](__Array* self) {
        Ref* first = objectAt(L, 2);
        Ref* second = objectAt(L, 3);
        // Both objects must be present, since exchanging with null would put a null element in the
        // array.
        if (first != nullptr && second != nullptr) self->exchangeObject(first, second);
        return 0;
    });
}
int arrayExchangeObjectAtIndex(lua_State* L) {
    return arrayMethod(L, "exchangeObjectAtIndex", {Arg::Number, Arg::Number}, [L](__Array* self) {
        const std::uint32_t first = indexAt(L, 2);
        const std::uint32_t second = indexAt(L, 3);
        // One bad index cancels the whole exchange: with 3 elements, (0, 3) changes nothing.
        if (inRange(self, first) && inRange(self, second)) self->exchangeObjectAtIndex(first, second);
        return 0;
    });
}
int arrayReverseObjects(lua_State* L) {
    return arrayMethod(L, "reverseObjects", {}, [](__Array* self) {
        self->reverseObjects();
        return 0;
    });
}
int arrayReduceMemoryFootprint(lua_State* L) {
    return arrayMethod(L, "reduceMemoryFootprint", {}, [](__Array* self) {
        self->reduceMemoryFootprint();
        return 0;
    });
}
int arrayReplaceObjectAtIndex(lua_State* L) {
    return arrayMethod(L, "replaceObjectAtIndex", {Arg::Number, Arg::Object, Arg::OptionalBool}, [L](__Array* self) {
        const std::uint32_t index = indexAt(L, 2);
        Ref* object = objectAt(L, 3);
        // Replacing needs an existing element, so an index equal to count is ignored here,
        // although insertObject accepts it. The optional flag is the third argument after self, at
        // index 4.
        if (object != nullptr && inRange(self, index))
            self->replaceObjectAtIndex(index, object, tolua_toboolean(L, 4, 1) != 0);
        return 0;
    });
}

// ---- CCString ---------------------------------------------------------------

template <class Make>
int stringFactory(lua_State* L, const char* name, std::initializer_list<Arg> args, Make make) {
    // Works like arrayFactory: the class table is at 1, the arguments start at 2, and make runs
    // only once they have been tested.
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "CCString", 0, &err) || !argumentsFit(L, 2, args, &err))
        return argumentError(L, name, &err);
    pushObject(L, make(), "CCString");
    return 1;
}

template <class Body>
int stringMethod(lua_State* L, const char* name, const char* selfType, std::initializer_list<Arg> args, Body body) {
    // selfType says which receivers pass: the functions that only read the value ask for the const
    // type, while isEqual asks for the plain one. Null is again caught after the conversion.
    tolua_Error err;
    if (!tolua_isusertype(L, 1, selfType, 0, &err) || !argumentsFit(L, 2, args, &err))
        return argumentError(L, name, &err);
    auto* self = heldAt<__String>(L, 1);
    if (self == nullptr) return selfError(L, name);
    return body(self);
}

int stringCreate(lua_State* L) {
    return stringFactory(L, "create", {Arg::String}, [L]() -> __String* {
        size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        // The length is taken along with the text so that zero bytes inside it survive: "a\0b" is
        // passed on as 3 bytes. Nil gives no string.
        return text != nullptr ? __String::create(std::string(text, length)) : nullptr;
    });
}
int stringCreateWithData(lua_State* L) {
    return stringFactory(L, "createWithData", {Arg::String, Arg::Number}, [L]() -> __String* {
        size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        if (text == nullptr) return nullptr;
        // Never past the string's own bytes.
        const double wanted = tolua_tonumber(L, 3, 0);
        // The limits are compared as doubles before any conversion, so a huge number is never cast
        // to a size. For "hello", 3.7 gives 3, 9 gives 5 and -2 gives 0.
        const size_t count = wanted <= 0 ? 0
                             : wanted >= static_cast<double>(length)
                                 ? length
                                 : static_cast<size_t>(stage2d::truncateToInt64(wanted));
        // text points into the Lua string itself. It stays valid during this call because the
        // argument is still on the stack.
        return __String::createWithData(reinterpret_cast<const unsigned char*>(text), count);
    });
}
int stringCreateWithContentsOfFile(lua_State* L) {
    return stringFactory(L, "createWithContentsOfFile", {Arg::String}, [L]() -> __String* {
        const char* path = lua_tostring(L, 2);
        // As with arrays, a nil path makes no object.
        return path != nullptr ? __String::createWithContentsOfFile(path) : nullptr;
    });
}

// tolua registers a const twin with each user type and counts the plain type as a kind of it, so a
// test against this name accepts both const and plain receivers.
constexpr const char* kConstString = "const CCString";

int stringIntValue(lua_State* L) {
    return stringMethod(L, "intValue", kConstString, {}, [L](__String* self) {
        lua_pushinteger(L, self->intValue());
        return 1;
    });
}
int stringUintValue(lua_State* L) {
    return stringMethod(L, "uintValue", kConstString, {}, [L](__String* self) {
        lua_pushinteger(L, self->uintValue());
        return 1;
    });
}
int stringFloatValue(lua_State* L) {
    return stringMethod(L, "floatValue", kConstString, {}, [L](__String* self) {
        lua_pushnumber(L, self->floatValue());
        return 1;
    });
}
int stringDoubleValue(lua_State* L) {
    return stringMethod(L, "doubleValue", kConstString, {}, [L](__String* self) {
        lua_pushnumber(L, self->doubleValue());
        return 1;
    });
}
int stringBoolValue(lua_State* L) {
    return stringMethod(L, "boolValue", kConstString, {}, [L](__String* self) {
        lua_pushboolean(L, self->boolValue());
        return 1;
    });
}
int stringGetCString(lua_State* L) {
    return stringMethod(L, "getCString", kConstString, {}, [L](__String* self) {
        // Pushed by length and not as a C string, so the script gets all the bytes even when there
        // is a zero among them.
        lua_pushlstring(L, self->_string.data(), self->_string.size());
        return 1;
    });
}
int stringLength(lua_State* L) {
    return stringMethod(L, "length", kConstString, {}, [L](__String* self) {
        lua_pushinteger(L, self->length());
        return 1;
    });
}
int stringCompare(lua_State* L) {
    return stringMethod(L, "compare", kConstString, {Arg::String}, [L](__String* self) {
        const char* other = lua_tostring(L, 2);
        // The string test lets nil through. A nil argument gives 1, a nonzero result, so it never
        // counts as equal.
        lua_pushinteger(L, other != nullptr ? self->compare(other) : 1);
        return 1;
    });
}
// The other value is a "CCString" or another engine object (nil is never equal).
int stringIsEqual(lua_State* L) {
    return stringMethod(L, "isEqual", "CCString", {Arg::Object}, [L](__String* self) {
        Ref* other = objectAt(L, 2);
        // The null test comes first, so isEqual is called only with an object.
        lua_pushboolean(L, other != nullptr && self->isEqual(other));
        return 1;
    });
}

// Registers a class that has constructors and nothing else. There is no collector function, since
// the constructors here hand out no object of their own.
void geometryClass(lua_State* L, const char* name, lua_CFunction make) {
    tolua_cclass(L, name, name, "", nullptr);
    tolua_beginmodule(L, name);
    // All three names lead to the same function. tolua looks up ".call" when the class table
    // itself is called, so CCPoint(1, 2) gives the same as CCPoint:new(1, 2).
    tolua_function(L, "new", make);
    tolua_function(L, "new_local", make);
    tolua_function(L, ".call", make);
    tolua_endmodule(L);
}

}  // namespace

int register_deprecated_classes(lua_State* L) {
    if (L == nullptr) return 0;
    // Sets up the registry tables that the type and module calls below work with, so it has to
    // come first.
    tolua_open(L);
    // The type names have to be known before the classes are made and before an argument can be
    // tested against them. CCObject is listed because CCArray names it as its base.
    for (const char* type : {"CCPoint", "CCRect", "CCSize", "CCArray", "CCString", "CCObject"}) tolua_usertype(L, type);
    tolua_module(L, nullptr, 0);
    // A null name opens the global table, so the classes below become globals and not fields of a
    // module.
    tolua_beginmodule(L, nullptr);
    geometryClass(L, "CCPoint", newPoint);
    geometryClass(L, "CCRect", newRect);
    geometryClass(L, "CCSize", newSize);

    tolua_cclass(L, "CCArray", "CCArray", "CCObject", nullptr);
    tolua_beginmodule(L, "CCArray");
    // Each entry pairs the script name with its function. The name is repeated inside the function
    // for its error messages, so a rename has to change both.
    const luaL_Reg arrayFunctions[] = {
        {"create", arrayCreate},
        {"createWithObject", arrayCreateWithObject},
        {"createWithArray", arrayCreateWithArray},
        {"createWithCapacity", arrayCreateWithCapacity},
        {"createWithContentsOfFile", arrayCreateWithContentsOfFile},
        {"count", arrayCount},
        {"capacity", arrayCapacity},
        {"indexOfObject", arrayIndexOfObject},
        {"objectAtIndex", arrayObjectAtIndex},
        {"lastObject", arrayLastObject},
        {"randomObject", arrayRandomObject},
        {"isEqualToArray", arrayIsEqualToArray},
        {"containsObject", arrayContainsObject},
        {"addObject", arrayAddObject},
        {"addObjectsFromArray", arrayAddObjectsFromArray},
        {"insertObject", arrayInsertObject},
        {"removeLastObject", arrayRemoveLastObject},
        {"removeObject", arrayRemoveObject},
        {"removeObjectAtIndex", arrayRemoveObjectAtIndex},
        {"removeObjectsInArray", arrayRemoveObjectsInArray},
        {"removeAllObjects", arrayRemoveAllObjects},
        {"fastRemoveObject", arrayFastRemoveObject},
        {"fastRemoveObjectAtIndex", arrayFastRemoveObjectAtIndex},
        {"exchangeObject", arrayExchangeObject},
        {"exchangeObjectAtIndex", arrayExchangeObjectAtIndex},
        {"reverseObjects", arrayReverseObjects},
        {"reduceMemoryFootprint", arrayReduceMemoryFootprint},
        {"replaceObjectAtIndex", arrayReplaceObjectAtIndex},
    };
    // tolua_function stores into the table on top of the stack, which is the class table between
    // beginmodule and endmodule.
    for (const luaL_Reg& f : arrayFunctions) tolua_function(L, f.name, f.func);
    // Takes the class table off the stack again. Without it, CCString would end up inside CCArray
    // instead of among the globals.
    tolua_endmodule(L);

    // With "cc.Ref" as its base, a CCString passes the test for Arg::Object and can be put into an
    // array or compared with isEqual.
    tolua_cclass(L, "CCString", "CCString", "cc.Ref", nullptr);
    tolua_beginmodule(L, "CCString");
    const luaL_Reg stringFunctions[] = {
        {"create", stringCreate},
        {"createWithData", stringCreateWithData},
        {"createWithContentsOfFile", stringCreateWithContentsOfFile},
        {"intValue", stringIntValue},
        {"uintValue", stringUintValue},
        {"floatValue", stringFloatValue},
        {"doubleValue", stringDoubleValue},
        {"boolValue", stringBoolValue},
        {"getCString", stringGetCString},
        {"length", stringLength},
        {"compare", stringCompare},
        {"isEqual", stringIsEqual},
    };
    for (const luaL_Reg& f : stringFunctions) tolua_function(L, f.name, f.func);
    tolua_endmodule(L);
    // Called before the last endmodule, so the global table is still open on top of the stack when
    // the labels are registered.
    stage2d::bindings::registerDeprecatedLabels(L);
    tolua_endmodule(L);
    return 0;
}
