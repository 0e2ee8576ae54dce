// The metamethods installed in every type metatable: method and property look-up
// along the metatable chain, peer fields, operators, class calls and collection.

#include "scripting/lua/tolua/ClassTablesChanged.h"
#include "scripting/lua/tolua/RememberedLookUps.h"
#include "scripting/lua/tolua/tolua.h"

#include <atomic>
#include <cstring>

using namespace tolua_detail;

namespace {

// Bumped whenever a type metatable or the chain between them changes. Each
// state compares it with the count it last saw before answering from its
// remembered look-ups, and drops them all when it moved: a change made while
// another state ran only costs that state a refill.
std::atomic<lua_Integer> classTablesVersion{1};

// Registry key (a light userdata) of the sequence of cache tables filled since
// the last drop: only those have something to forget.
const char kFilledCaches = 0;

// Empties every cache table filled since the last drop, and the list of them,
// and forgets every type test answered. Nothing here allocates, so no
// collection step (and no finalizer that could look a method up meanwhile)
// runs in the middle.
[[gnu::noinline]] void forgetLookUps(lua_State* L, RememberedLookUps* state, lua_Integer now) {
    state->seenVersion = now;
    std::memset(state->kinds, 0, sizeof state->kinds);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kFilledCaches); /* ... filled */
    for (auto i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 1; --i) {
        lua_rawgeti(L, -1, i); /* ... filled cache */
        lua_pushnil(L);
        while (lua_next(L, -2)) { /* ... filled cache k v */
            lua_pop(L, 1);        /* ... filled cache k */
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4); /* ... filled cache k    cache[k] = nil, allowed while traversing */
        }
        lua_pop(L, 1); /* ... filled */
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
    lua_pop(L, 1); /* ... */
}

// Whether the running __index may answer from its caches (they are emptied
// first when the class tables changed since this state last looked). The
// version read is returned through `version` for remember().
bool useMemberCaches(lua_State* L, lua_Integer& version) {
    RememberedLookUps* state = rememberedLookUps(L);
    if (!state) return false;
    version = classTablesVersion.load(std::memory_order_relaxed);
    if (state->seenVersion != version) forgetLookUps(L, state, version);
    return true;
}

// Upvalues of a type's __index closure: where keys resolved on its proxies.
// The metatable is remembered, not the value: the value is read from it again
// at each look-up, so a script that replaces a method in a metatable directly
// (an existing key, which no __newindex sees) is never answered with the old
// one.
constexpr int kMemberCache = 1;  // key -> the metatable holding the value
constexpr int kGetterCache = 2;  // key -> the metatable whose ".get" holds the getter

// Remembers that key 2 resolves in the metatable at slot 3, in cache `which`,
// unless the class tables changed while the chain was walked (a collection
// step may run finalizers that assign to a class): what the walk found may
// then be stale already.
void remember(lua_State* L, int which, lua_Integer version) {
    if (classTablesVersion.load(std::memory_order_relaxed) != version) return;
    lua_pushnil(L);
    if (lua_next(L, lua_upvalueindex(which))) {
        lua_pop(L, 2);
    } else {  // its first entry since the last drop: list it to be emptied at the next
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kFilledCaches);
        lua_pushvalue(L, lua_upvalueindex(which));
        lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
        lua_pop(L, 1);
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, lua_upvalueindex(which));
}

// Pushes the proxy's peer table, creating and attaching one when it has none.
void pushPeerCreating(lua_State* L, int proxy) {
    lua_getuservalue(L, proxy); /* ... peer|registry */
    if (!lua_istable(L, -1) || lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
        lua_pop(L, 1);              /* ... */
        lua_newtable(L);            /* ... peer */
        lua_pushvalue(L, -1);       /* ... peer peer */
        lua_setuservalue(L, proxy); /* ... peer */
    }
}

bool isNumericKey(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

// Read of key 2 on the proxy at 1 past its peer: class by class from the most
// derived, each class's members before its properties. What a key resolves to
// is remembered per type, so a method inherited from far up costs one look-up
// like a direct one.
[[gnu::noinline]] int indexProxyClasses(lua_State* L) {
    // The member cache was asked already (classIndexEvent). Only keys that
    // are not numbers are remembered, so the caches are asked before the
    // (slower) numeric test.
    lua_Integer version = 0;
    bool cached = useMemberCaches(L, version);
    if (cached) {
        lua_settop(L, 2);
        lua_pushvalue(L, 2);
        if (lua_rawget(L, lua_upvalueindex(kGetterCache)) == LUA_TTABLE) { /* proxy k mt */
            lua_pushstring(L, ".get");
            if (lua_rawget(L, 3) == LUA_TTABLE) { /* proxy k mt get */
                lua_pushvalue(L, 2);
                lua_rawget(L, 4); /* proxy k mt get getter */
                if (lua_iscfunction(L, -1)) {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
                    lua_call(L, 2, 1);
                    return 1;
                }
            }
        }
        cached = !isNumericKey(L, 2);
    }
    lua_settop(L, 2);    /* proxy k */
    lua_pushvalue(L, 1); /* proxy k proxy: slot 3, the value whose metatable comes next */
    for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 3); ++step) {
        lua_replace(L, 3); /* proxy k mt */
        if (isNumericKey(L, 2)) {
            lua_pushstring(L, ".geti");
            lua_rawget(L, 3); /* proxy k mt geti */
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_call(L, 2, 1); /* proxy k mt v */
                return 1;
            }
        } else {
            lua_pushvalue(L, 2);
            lua_rawget(L, 3); /* proxy k mt v|nil */
            if (!lua_isnil(L, -1)) {
                if (cached) remember(L, kMemberCache, version);
                return 1; /* proxy k mt v */
            }
            lua_pop(L, 1); /* proxy k mt */
            lua_pushstring(L, ".get");
            lua_rawget(L, 3); /* proxy k mt get */
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, 2); /* proxy k mt get k */
                lua_rawget(L, -2);   /* proxy k mt get getter */
                if (lua_iscfunction(L, -1)) {
                    if (cached) remember(L, kGetterCache, version);
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
                    lua_call(L, 2, 1); /* proxy k mt get v */
                    return 1;
                }
                if (lua_istable(L, -1)) {
                    // An array field: a table bound to this object, kept in its peer.
                    void* value = *static_cast<void**>(lua_touserdata(L, 1));
                    lua_newtable(L); /* proxy k mt get arraymt t */
                    lua_pushstring(L, ".self");
                    lua_pushlightuserdata(L, value);
                    lua_rawset(L, -3);       /* proxy k mt get arraymt t */
                    lua_insert(L, -2);       /* proxy k mt get t arraymt */
                    lua_setmetatable(L, -2); /* proxy k mt get t */
                    pushPeerCreating(L, 1);  /* proxy k mt get t peer */
                    lua_pushvalue(L, 2);     /* proxy k mt get t peer k */
                    lua_pushvalue(L, -3);    /* proxy k mt get t peer k t */
                    lua_rawset(L, -3);       /* proxy k mt get t peer */
                    lua_pop(L, 1);           /* proxy k mt get t */
                    return 1;
                }
            }
        }
        lua_settop(L, 3); /* proxy k mt */
    }
    lua_pushnil(L);
    return 1;
}

// Read of key 2 on the class table (or metatable) at 1.
int indexTable(lua_State* L) {
    lua_settop(L, 2);    /* t k */
    lua_pushvalue(L, 1); /* t k t: slot 3, the value whose metatable comes next */
    for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 3); ++step) {
        lua_replace(L, 3); /* t k mt */
        lua_pushvalue(L, 2);
        lua_rawget(L, 3); /* t k mt v|nil */
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1); /* t k mt */
        lua_pushstring(L, ".get");
        lua_rawget(L, 3); /* t k mt get */
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2); /* t k mt get k */
            lua_rawget(L, -2);   /* t k mt get getter|array */
            if (lua_iscfunction(L, -1)) {
                lua_call(L, 0, 1); /* t k mt get v */
                return 1;
            }
            if (lua_istable(L, -1)) return 1;
        }
        lua_settop(L, 3); /* t k mt */
    }
    lua_pushnil(L);
    return 1;
}

[[gnu::noinline]] int indexNonProxy(lua_State* L) {
    if (lua_type(L, 1) == LUA_TTABLE) return indexTable(L);
    lua_pushnil(L);
    return 1;
}

// Whether the peer on top holds key 2; its value is then on top.
[[gnu::noinline]] bool peerHolds(lua_State* L) {
    lua_pushvalue(L, 2); /* ... peer k */
    return lua_gettable(L, -2) != LUA_TNIL;
}

// Read of key K (slot 2) on V (slot 1): on a proxy its peer's fields first,
// then the classes. The path of a remembered method is kept to the fewest
// calls into Lua (seven on a proxy without a peer), everything else is out of
// line; it works on the top of the stack, whatever the caller passed beyond
// two arguments.
int classIndexEvent(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA) return indexNonProxy(L);
    // The peer, or the registry that stands for "no peer" (compared by address:
    // cheaper than a raw equality test through the API).
    const RememberedLookUps* state = rememberedLookUps(L);
    if (lua_getuservalue(L, 1) == LUA_TTABLE &&
        (state ? lua_topointer(L, -1) != state->registry : !lua_rawequal(L, -1, LUA_REGISTRYINDEX)) && peerHolds(L))
        return 1;
    if (state && state->seenVersion == classTablesVersion.load(std::memory_order_relaxed)) {
        lua_pushvalue(L, 2);
        if (lua_rawget(L, lua_upvalueindex(kMemberCache)) == LUA_TTABLE) { /* ... mt */
            lua_pushvalue(L, 2);
            if (lua_rawget(L, -2) != LUA_TNIL) return 1; /* ... mt v */
        }
    }
    return indexProxyClasses(L);
}

void newindexProxy(lua_State* L) {
    lua_settop(L, 3);    /* proxy k v */
    lua_pushvalue(L, 1); /* proxy k v proxy: slot 4, the value whose metatable comes next */
    for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 4) && lua_istable(L, -1); ++step) {
        lua_replace(L, 4); /* proxy k v mt */
        if (isNumericKey(L, 2)) {
            lua_pushstring(L, ".seti");
            lua_rawget(L, 4); /* proxy k v mt seti */
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                lua_call(L, 3, 0);
                return;
            }
            break;
        }
        lua_pushstring(L, ".set");
        lua_rawget(L, 4); /* proxy k v mt set */
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2); /* proxy k v mt set k */
            lua_rawget(L, -2);   /* proxy k v mt set setter */
            if (lua_iscfunction(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 3);
                lua_call(L, 2, 0);
                return;
            }
        }
        lua_settop(L, 4); /* proxy k v mt */
    }
    lua_settop(L, 3); /* proxy k v */
    // No setter: the field belongs to this object's peer.
    pushPeerCreating(L, 1); /* proxy k v peer */
    lua_pushvalue(L, 2);    /* proxy k v peer k */
    lua_pushvalue(L, 3);    /* proxy k v peer k v */
    lua_settable(L, -3);    /* proxy k v peer */
}

// Keeps the first value that a script assignment on a class replaces, so the
// native function stays reachable through getcfunction.
void backUpReplaced(lua_State* L) {
    lua_pushvalue(L, 1); /* class k v class: slot 4, the value whose metatable comes next */
    for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 4) && lua_istable(L, -1); ++step) {
        lua_replace(L, 4); /* class k v mt */
        lua_pushstring(L, ".backup");
        lua_rawget(L, 4); /* class k v mt backup|nil */
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);            /* class k v mt backup k */
            lua_rawget(L, -2);              /* class k v mt backup kept|nil */
            if (!lua_isnil(L, -1)) return;  // the first replaced value is kept already
            lua_pop(L, 1);                  /* class k v mt backup */
        }
        lua_pop(L, 1); /* class k v mt */
        lua_pushvalue(L, 2);
        lua_rawget(L, 4); /* class k v mt old|nil */
        if (!lua_isnil(L, -1)) {
            lua_pushstring(L, ".backup");
            lua_rawget(L, 4); /* class k v mt old backup|nil */
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);   /* class k v mt old */
                lua_newtable(L); /* class k v mt old backup */
                lua_pushstring(L, ".backup");
                lua_pushvalue(L, -2); /* class k v mt old backup ".backup" backup */
                lua_rawset(L, 4);     /* class k v mt old backup */
            }
            lua_pushvalue(L, 2);  /* class k v mt old backup k */
            lua_pushvalue(L, -3); /* class k v mt old backup k old */
            lua_rawset(L, -3);    /* class k v mt old backup */
            return;
        }
        lua_pop(L, 1); /* class k v mt */
    }
}

void newindexTable(lua_State* L) {
    lua_settop(L, 3);                    /* class k v */
    if (!lua_getmetatable(L, 1)) return; /* class k v mt */
    lua_pushstring(L, ".set");
    lua_rawget(L, -2); /* class k v mt set */
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2); /* class k v mt set k */
        lua_rawget(L, -2);   /* class k v mt set setter */
        if (lua_iscfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            return;
        }
    }
    lua_settop(L, 3);
    backUpReplaced(L);
    tolua_classes_changed();
    lua_settop(L, 3);       /* class k v */
    lua_getmetatable(L, 1); /* class k v mt */
    lua_pushvalue(L, 2);    /* class k v mt k */
    lua_pushvalue(L, 3);    /* class k v mt k v */
    lua_rawset(L, -3);      /* class k v mt */
}

int classNewindexEvent(lua_State* L) {
    switch (lua_type(L, 1)) {
        case LUA_TUSERDATA:
            newindexProxy(L);
            break;
        case LUA_TTABLE:
            newindexTable(L);
            break;
        default:
            break;
    }
    return 0;
}

// Finds the operator function `op` along the metatable chain of argument 1.
bool pushOperator(lua_State* L, const char* op) {
    lua_settop(L, 2);
    if (lua_type(L, 1) != LUA_TUSERDATA) return false;
    lua_pushvalue(L, 1);  // slot 3
    for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 3); ++step) {
        lua_replace(L, 3);
        lua_pushstring(L, op);
        lua_rawget(L, 3);
        if (lua_isfunction(L, -1)) return true;
        lua_pop(L, 1);
    }
    return false;
}

template <const char* Op>
int operatorEvent(lua_State* L) {
    if (pushOperator(L, Op)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
    }
    tolua_error(L, "Attempt to perform operation on an invalid operand", nullptr);
    return 0;
}

constexpr char kAdd[] = ".add";
constexpr char kSub[] = ".sub";
constexpr char kMul[] = ".mul";
constexpr char kDiv[] = ".div";
constexpr char kLt[] = ".lt";
constexpr char kLe[] = ".le";

int classEqEvent(lua_State* L) {
    if (pushOperator(L, ".eq")) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    return 1;
}

int classCallEvent(lua_State* L) {
    if (lua_istable(L, 1) && lua_getmetatable(L, 1)) {
        lua_replace(L, 1);
        lua_pushstring(L, ".call");
        lua_rawget(L, 1);
        if (lua_isfunction(L, -1)) {
            lua_insert(L, 1);
            lua_call(L, lua_gettop(L) - 1, 1);
            return 1;
        }
    }
    tolua_error(L, "Attempt to call a non-callable object.", nullptr);
    return 0;
}

}  // namespace

int tolua_detail::constArrayError(lua_State* L) {
    tolua_error(L, "value of const array cannot be changed", nullptr);
    return 0;
}

void tolua_classes_changed() { classTablesVersion.fetch_add(1, std::memory_order_relaxed); }

bool tolua_detail::rememberedLookUpsCurrent(lua_State* L, RememberedLookUps* state) {
    if (!state) return false;
    const lua_Integer now = classTablesVersion.load(std::memory_order_relaxed);
    if (state->seenVersion != now) forgetLookUps(L, state, now);
    return true;
}

lua_Integer tolua_detail::classTablesVersionNow() { return classTablesVersion.load(std::memory_order_relaxed); }

bool tolua_detail::classTablesStillAt(lua_Integer version) { return classTablesVersionNow() == version; }

void tolua_detail::openRememberedLookUps(lua_State* L) {
    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kFilledCaches);
    auto* state = static_cast<RememberedLookUps*>(lua_newuserdata(L, sizeof(RememberedLookUps)));
    std::memset(state->kinds, 0, sizeof state->kinds);
    state->seenVersion = classTablesVersion.load(std::memory_order_relaxed);
    state->registry = lua_topointer(L, LUA_REGISTRYINDEX);
    lua_rawsetp(L, LUA_REGISTRYINDEX, state); /* kept alive by the registry */
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    *static_cast<RememberedLookUps**>(lua_getextraspace(lua_tothread(L, -1))) = state;
    lua_pop(L, 1);
    *static_cast<RememberedLookUps**>(lua_getextraspace(L)) = state;
}

void tolua_detail::pushClassEvents(lua_State* L) {
    lua_pushstring(L, "__index");            /* ... mt "__index" */
    lua_newtable(L);                         /* member cache */
    lua_newtable(L);                         /* getter cache */
    lua_pushcclosure(L, classIndexEvent, 2); /* ... mt "__index" index */
    lua_rawset(L, -3);                       /* ... mt */
    static const luaL_Reg events[] = {
        {"__newindex", classNewindexEvent}, {"__add", operatorEvent<kAdd>}, {"__sub", operatorEvent<kSub>},
        {"__mul", operatorEvent<kMul>},     {"__div", operatorEvent<kDiv>}, {"__lt", operatorEvent<kLt>},
        {"__le", operatorEvent<kLe>},       {"__eq", classEqEvent},         {"__call", classCallEvent},
    };
    for (const auto& event : events) {
        lua_pushstring(L, event.name);    /* ... mt name */
        lua_pushcfunction(L, event.func); /* ... mt name f */
        lua_rawset(L, -3);                /* ... mt */
    }
    lua_pushstring(L, "__gc"); /* ... mt "__gc" */
    lua_pushstring(L, "tolua_gc_event");
    lua_rawget(L, LUA_REGISTRYINDEX); /* ... mt "__gc" gcevent */
    lua_rawset(L, -3);                /* ... mt */
}

// __gc of every proxy: destroys the native object only when the Lua side owns it
// and the proxy is still of the type (or a kind of the type) recorded then.
int tolua_detail::classGcEvent(lua_State* L) {
    void* block = lua_touserdata(L, 1);
    if (lua_type(L, 1) != LUA_TUSERDATA || !block) return 0;
    void* value = *static_cast<void**>(block);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));  // 2: tolua_gc
    lua_pushlightuserdata(L, value);
    lua_rawget(L, 2);                                             // 3: metatable recorded at ownership
    if (!lua_istable(L, 3) || !lua_getmetatable(L, 1)) return 0;  // 4: current metatable
    if (!tolua_fast_isa(L, 4, 3, lua_upvalueindex(2))) return 0;
    lua_pushstring(L, ".collector");
    lua_rawget(L, 4);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, tolua_default_collect);
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
    // The object's memory is gone (or, for a counted one, the script's claim
    // on it), but the proxy may not be: a finalizer that runs later in this
    // collection can still hold it and hand it back to the script. It refers
    // to no object from now on, as a destroyed object's proxy does, so a
    // later use meets the "no longer exists" error and tolua.isnull says so.
    *static_cast<void**>(block) = nullptr;
    lua_pushvalue(L, LUA_REGISTRYINDEX);  // drop the fields scripts stored on it
    lua_setuservalue(L, 1);
    lua_pushlightuserdata(L, value);
    lua_pushnil(L);
    lua_rawset(L, 2);
    return 0;
}

int tolua_detail::moduleIndexEvent(lua_State* L) {
    lua_pushstring(L, ".get");
    lua_rawget(L, 1); /* module k get */
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2); /* module k get k */
        lua_rawget(L, -2);   /* module k get getter|array */
        if (lua_iscfunction(L, -1)) {
            lua_call(L, 0, 1);
            return 1;
        }
        if (lua_istable(L, -1)) return 1;
    }
    // Defer to the module's earlier metatable, if it had one.
    if (lua_getmetatable(L, 1) && lua_getmetatable(L, -1)) { /* ... mmt earlier */
        lua_pushstring(L, "__index");
        lua_rawget(L, -2); /* ... mmt earlier index */
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 2);
            lua_call(L, 2, 1); /* ... mmt earlier v */
            return 1;
        }
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2); /* ... mmt earlier index k */
            lua_gettable(L, -2); /* ... mmt earlier index v */
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int tolua_detail::moduleNewindexEvent(lua_State* L) {
    lua_settop(L, 3); /* module k v */
    lua_pushstring(L, ".set");
    lua_rawget(L, 1); /* module k v set */
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2); /* module k v set k */
        lua_rawget(L, -2);   /* module k v set setter */
        if (lua_iscfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            return 0;
        }
    }
    lua_settop(L, 3);                                        /* module k v */
    if (lua_getmetatable(L, 1) && lua_getmetatable(L, -1)) { /* module k v mmt earlier */
        lua_pushstring(L, "__newindex");
        lua_rawget(L, -2); /* module k v mmt earlier newindex */
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 2);
            lua_pushvalue(L, 3);
            lua_call(L, 3, 0);
        }
    }
    lua_settop(L, 3); /* module k v */
    lua_rawset(L, 1); /* module */
    return 0;
}
