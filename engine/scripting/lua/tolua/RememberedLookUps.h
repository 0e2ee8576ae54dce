#pragma once
// What a state remembers between look-ups of the binding runtime: which
// metatable a method resolves in (the __index of the class events) and whether
// a proxy's type is a kind of a type that compiled code names (the type tests
// of bound calls). All of it is dropped whenever the class tables change
// through the runtime (tolua_classes_changed).

#include <cstddef>

#include <lua.hpp>

namespace tolua_detail {

// One remembered type test: values whose metatable is `metatable` are (or
// are not) of the type named at address `type`.
struct KindAnswer {
    const void* metatable;
    const char* type;
    bool isKind;
};

// A state's record, in a full userdata held by its registry and reached
// through the state's extra space (lua_newthread copies that space from the
// main thread, so coroutines reach it too; hence a state makes no thread
// before the runtime is opened). With a null pointer there, look-ups walk the
// chain and the type tests read the registry each time.
struct RememberedLookUps {
    lua_Integer seenVersion;
    const void* registry;  // the state's registry: a proxy's user value when it has no peer
    // Direct-mapped by the two addresses: a test answered before costs a few
    // loads; a clash only costs the full test again.
    static constexpr std::size_t kKindSlots = 256;
    KindAnswer kinds[kKindSlots];
};

inline RememberedLookUps* rememberedLookUps(lua_State* L) {
    return *static_cast<RememberedLookUps**>(lua_getextraspace(L));
}

// Whether what the state remembers is current: when the class tables changed
// since it last looked, it is all dropped first (and then current again).
// False only for a state without a record.
bool rememberedLookUpsCurrent(lua_State* L, RememberedLookUps* state);

// Whether a remembered answer made at `version` may still be kept.
bool classTablesStillAt(lua_Integer version);
lua_Integer classTablesVersionNow();

}  // namespace tolua_detail
