#pragma once
// What every generated bound function needs: the conversions, the receiver
// check, and the one place where a call ends (result or Lua error).

#include <exception>
#include <functional>
#include <new>
#include <string>
#include <type_traits>

#include <lua.hpp>

#include "scripting/lua/conversions/LuaContainerConversions.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "scripting/lua/conversions/LuaValueConversions.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d::bindings {

// How a bound function's forms ended.
enum Status : int {
    kPushed = 1,        // the result is on the stack
    kWrongCount,        // no form took this many arguments (or, overloaded, none converted)
    kInvalidArguments,  // the form of this count failed a conversion
    kOutOfMemory,
    kRaised,        // a conversion raised a script error; its message is on top
    kThrew,         // the engine threw; the text is in the Failure
    kReceiverGone,  // script code run by a conversion destroyed the receiver
    kArgumentGone,  // ... or an object argument (its index is in the Failure)
};

// What an engine exception said, kept in a plain buffer so that it outlives
// the exception object and needs no destructor when the Lua error long-jumps.
struct Failure {
    char what[160];    // set by keep() whenever kThrew is returned; every bound call makes a Failure, so no fill
    int argument = 0;  // the stack index of an object argument that was destroyed
    void keep(const char* text);
    int lost(int index) {
        argument = index;
        return kArgumentGone;
    }
};

// Runs a function's forms, turning an engine exception into a status: the
// forms' C++ locals are destroyed by the unwinding, and finish() raises the
// script error afterwards.
template <class Forms>
int attempt(Failure& failure, Forms&& forms) {
    try {
        return forms();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::exception& error) {
        failure.keep(error.what());
    } catch (...) {
        failure.keep("unknown exception");
    }
    return kThrew;
}

// Returns 1 when the result was pushed; otherwise raises the Lua error of the
// status. Call it only once the function's C++ locals are gone: the error
// long-jumps out.
int raiseStatus(lua_State* L, int status, const Failure& failure, const char* functionName, const char* countFormat,
                const char* scriptName, int argc, int expected);
inline int finish(lua_State* L, int status, const Failure& failure, const char* functionName, const char* countFormat,
                  const char* scriptName, int argc, int expected) {
    if (status == kPushed) return 1;  // every call that succeeds: no call out
    return raiseStatus(L, status, failure, functionName, countFormat, scriptName, argc, expected);
}

// The native object of argument 1 when it is a live object of `luaType` (or of
// a type derived from it); otherwise raises a Lua error instead of letting the
// engine run on nil, a foreign object or a destroyed one. When `proxy` is
// given it receives the proxy's block, which refers to no object once the
// object is destroyed: receiverGone() tests it later with one load.
void* checkedReceiver(lua_State* L, const char* luaType, const char* functionName, void* const** proxy = nullptr);
// The same for a type named in the program's text (the generated bindings):
// the type test remembers its answers, so a receiver of a type tested before
// costs a metatable read and two pointer comparisons.
void* checkedReceiver(lua_State* L, TypeLiteral luaType, const char* functionName, void* const** proxy = nullptr);
int raiseGone(lua_State* L, int index, const char* functionName);

// A class table finds the functions of its bases, so a derived class without a
// constructor of its own would reach its base's `new` and silently get an
// object of the base (`cc.Label:new()` a plain node, whose label methods are
// then missing). Raises an error when argument 1 is the class table of another
// type than `luaType`, the class the constructor makes; any other argument 1
// (a script's own table, nothing) is left to the constructor's forms. Call it
// first, before any C++ local exists: the error long-jumps out.
void refuseInheritedConstructor(lua_State* L, const char* luaType);

// A reference-counted receiver is held for the running bound call
// (scripting/lua/tolua/CallHolds.h): a finalizer or metamethod that drops its
// last owner meanwhile cannot free it under the call.
template <class T, class TypeName>
T* receiver(lua_State* L, TypeName luaType, const char* functionName, void* const** proxy = nullptr) {
    void* pointer = checkedReceiver(L, luaType, functionName, proxy);
    if constexpr (std::is_base_of_v<Ref, T>) {
        // A handler run by the object's own destructors still finds its proxy.
        if (static_cast<Ref*>(pointer)->isBeingDestroyed()) raiseGone(L, 1, functionName);
    }
    T* object = proxyPointerAs<T>(pointer);
    if constexpr (std::is_base_of_v<Ref, T>) holdForBoundCall(object);
    return object;
}

// True when the receiver whose proxy block receiver() gave has been destroyed
// since (by script code a conversion ran). The block stays valid: argument 1
// keeps the proxy alive for the whole call.
inline bool receiverGone(void* const* proxy) { return *proxy == nullptr; }

// True when `converted`, the object read from the proxy at stack `index` (the
// receiver at 1, or an object argument), has been destroyed since: a
// conversion that ran script code (a table's __index, a ".c_instance" look-up)
// may have freed it. A destroyed object's proxy refers to nothing, so this is
// one read of the proxy, no look-up. A null `converted` (nil, or already gone
// when it was converted) is never reported. A non-null `converted` was read
// from a full userdata at `index` (a ".c_instance" table is replaced there by
// its proxy), so the slot still holds that proxy.
inline bool gone(lua_State* L, int index, const void* converted) {
    if (!converted) return false;
    auto* block = static_cast<void* const*>(lua_touserdata(L, index));
    return block && *block == nullptr;
}

// Raises "... the object no longer exists" for the receiver (index 1) or the
// object argument at `index`. Does not return.
int raiseGone(lua_State* L, int index, const char* functionName);

// The stack index of the first argument (from 2 on) that is the proxy of a
// destroyed object, 0 when there is none. A call whose arguments no form took
// reports such an argument as gone rather than as a wrong count or type.
int goneArgument(lua_State* L);

// The first entry (1..n, n the raw length) of the table at `index` that is
// the proxy of a destroyed object, 0 when there is none; read raw, so no
// script code runs. A function that takes its objects as one table reports
// such an entry as gone, as it does for an argument.
lua_Integer goneTableEntry(lua_State* L, int index);
// Raises "... the object at entry N no longer exists" for the table argument
// at `index`. Does not return.
int raiseGoneEntry(lua_State* L, int index, lua_Integer entry, const char* functionName);

// The check every hand-written function makes once its arguments are
// converted, right before it calls the engine with `converted` (its receiver
// at index 1, or the object argument at `index`): raises the "no longer
// exists" error when script code run by a conversion destroyed the object.
// It long-jumps, so call it where no C++ local with a destructor is alive;
// inside an attempt() body return the status instead and let finish() raise:
//     checkAlive(L, 1, node, "lua_stage2d_Node_setContentSize");
//     if (gone(L, 1, self)) return kReceiverGone;     // in attempt()
//     if (gone(L, 3, child)) return failure.lost(3);  // in attempt()
inline void checkAlive(lua_State* L, int index, const void* converted, const char* functionName) {
    if (gone(L, index, converted)) raiseGone(L, index, functionName);
}

// Runs a conversion that can call script code (a metamethod reading a field or
// ".c_instance") in protected mode, on a copy of argument `index`. Forms that
// hold C++ locals with destructors use it: a script error raised straight from
// the conversion would long-jump over them. On such an error the message stays
// on top of the stack, `raised` is set and the result is false; the form then
// returns kRaised and finish() raises the message again once the locals are gone.
template <class Convert>
bool protectedConversion(lua_State* L, int index, bool& raised, Convert convert) {
    // Only a table with a metatable can run script code while it is converted
    // (proxies, nil and plain tables are read raw): the common case needs no pcall.
    if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return convert(L, index);
    lua_pop(L, 1);
    struct Call {
        Convert* convert;
        bool ok;
    } call{&convert, false};
    lua_pushcfunction(L, [](lua_State* S) -> int {
        auto* running = static_cast<Call*>(lua_touserdata(S, 1));
        running->ok = (*running->convert)(S, 2);
        lua_settop(S, 2);
        return 1;  // the argument as converted: a ".c_instance" table becomes its proxy
    });
    lua_pushlightuserdata(L, &call);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
        raised = true;
        return false;
    }
    // As after an unprotected conversion, the argument's slot holds what was
    // converted, so that the alive check before the engine call reads the proxy.
    if (call.ok)
        lua_replace(L, index);
    else
        lua_pop(L, 1);
    return call.ok;
}

// Makes every proxy of `luaType` (or of a type derived from it) refer to no
// object and forgets it, so that a later push of a new object at the same
// address gets a fresh proxy. For singletons that are about to be destroyed:
// the proxies scripts kept then fail the receiver check instead of reaching
// freed memory.
void forgetProxies(lua_State* L, const char* luaType);

// Proxies of objects that are not reference counted and belong to another
// object (a property namespace to its tree) or to an engine service (the
// audio engine's default profile). Such a proxy is tied to its owner when it
// is pushed; when the owner goes, forgetOwnedBy() makes every proxy tied to it
// refer to no object, so scripts get the "no longer exists" error instead of
// reaching freed memory.
//
//
// Ties the proxy on top of the stack (nothing else) to the owner of the
// receiver at index 1: the receiver's own owner when it is tied itself, else
// the receiver's object.
void tieToReceiver(lua_State* L);
// Ties the proxy on top of the stack to the engine service `ownerType` (its script type).
void tieToClass(lua_State* L, const char* ownerType);
void forgetOwnedBy(lua_State* L, const void* owner);
void forgetOwnedByClass(lua_State* L, const char* ownerType);

template <class T>
void pushOwnedByReceiver(lua_State* L, T* object, const char* luaType) {
    tolua_pushusertype(L, static_cast<void*>(object), getLuaTypeName(object, luaType));
    tieToReceiver(L);
}

template <class T>
void pushOwnedByClass(lua_State* L, T* object, const char* luaType, const char* ownerType) {
    tolua_pushusertype(L, static_cast<void*>(object), getLuaTypeName(object, luaType));
    tieToClass(L, ownerType);
}

// The collector of an owner whose objects scripts own (a property tree made by
// a script): forgets the proxies tied to it, then deletes it.
template <class T>
int collectOwner(lua_State* L) {
    void* object = tolua_tousertype(L, 1, nullptr);
    forgetOwnedBy(L, object);
    delete static_cast<T*>(object);
    return 0;
}

// The collector of a class whose objects scripts own (made by "new" for a
// class not derived from Ref): deletes the object through its own type.
template <class T>
int collect(lua_State* L) {
    delete static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

// An empty completion for an engine operation that takes one: converts to any
// std::function (never to a string, so overloads stay unambiguous). Scripts'
// callback forms that hand the engine no callback of theirs pass it.
struct NoCompletion {
    template <typename Signature>
    operator std::function<Signature>() const {
        return {};
    }
};

// Pushes a result under the script type of the receiver's own class. An object
// of a class with no script type of its own takes `luaType` as its type, and
// later calls downcast it to `Declared` unchecked: that is only sound when the
// native result type guarantees a `Declared` (a `reverse` returning some other
// action must not be pushed as the receiver's class).
template <class Declared, class T>
void pushAsOwnClass(lua_State* L, const char* luaType, T* object) {
    static_assert(std::is_base_of_v<Declared, T>, "the result's native type does not guarantee the receiver's class");
    object_to_luaval(L, luaType, object);
}

// Strings reach scripts with their exact length, zero bytes included.
inline void pushString(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

}  // namespace stage2d::bindings
