// Opening the runtime, and declaring modules, types and classes.

#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/ClassTablesChanged.h"
#include "scripting/lua/tolua/tolua.h"

#include <cstdlib>
#include <cstring>

using namespace tolua_detail;

void tolua_detail::constName(char (&buffer)[128], const char* name) {
    std::strcpy(buffer, "const ");
    std::strncat(buffer, name ? name : "", 120);
}

namespace {

void rawsetRegistryTable(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void pushRegistryField(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Creates the type metatable of `name` when it does not exist yet; whether new or
// not, records its class name. Returns whether it was new.
int newMetatable(lua_State* L, const char* name) {
    int isNew = luaL_newmetatable(L, name); /* ... mt */
    if (isNew) {
        lua_pushvalue(L, -1);             /* ... mt mt */
        lua_pushstring(L, name);          /* ... mt mt name */
        lua_rawset(L, LUA_REGISTRYINDEX); /* ... mt         registry[mt] = name */
        pushClassEvents(L);
    }
    lua_pushstring(L, ".classname"); /* ... mt ".classname" */
    lua_pushstring(L, name);         /* ... mt ".classname" name */
    lua_rawset(L, -3);               /* ... mt */
    lua_pop(L, 1);                   /* ... */
    return isNew;
}

// Records `base` (and everything `base` is a kind of, as known now) in the super
// set of `name`.
void mapSuper(lua_State* L, const char* name, const char* base) {
    pushRegistryField(L, "tolua_super"); /* ... super */
    luaL_getmetatable(L, name);          /* ... super mt */
    lua_rawget(L, -2);                   /* ... super bases|nil */
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);              /* ... super */
        lua_newtable(L);            /* ... super bases */
        luaL_getmetatable(L, name); /* ... super bases mt */
        lua_pushvalue(L, -2);       /* ... super bases mt bases */
        lua_rawset(L, -4);          /* ... super bases        super[mt] = bases */
    }
    lua_pushstring(L, base); /* ... super bases base */
    lua_pushboolean(L, 1);   /* ... super bases base true */
    lua_rawset(L, -3);       /* ... super bases */

    luaL_getmetatable(L, base); /* ... super bases basemt */
    lua_rawget(L, -3);          /* ... super bases basebases|nil */
    if (lua_istable(L, -1)) {
        lua_pushnil(L);           /* ... super bases basebases nil */
        while (lua_next(L, -2)) { /* ... super bases basebases k v */
            lua_pushvalue(L, -2); /* ... super bases basebases k v k */
            lua_insert(L, -2);    /* ... super bases basebases k k v */
            lua_rawset(L, -5);    /* ... super bases basebases k    bases[k] = v */
        }
    }
    lua_pop(L, 3); /* ... */
}

// With the metatable of a type at -2 and its parent at -1: share the parent's
// proxy box, or give the type a new one with weak values.
void setProxyBox(lua_State* L) {
    lua_pushstring(L, "tolua_ubox"); /* ... mt parent "tolua_ubox" */
    lua_rawget(L, -2);               /* ... mt parent box|nil */
    if (!lua_isnil(L, -1)) {
        lua_pushstring(L, "tolua_ubox"); /* ... mt parent box "tolua_ubox" */
        lua_insert(L, -2);               /* ... mt parent "tolua_ubox" box */
        lua_rawset(L, -4);               /* ... mt parent        mt.tolua_ubox = box */
    } else {
        lua_pop(L, 1);                   /* ... mt parent */
        lua_pushstring(L, "tolua_ubox"); /* ... mt parent "tolua_ubox" */
        lua_newtable(L);                 /* ... mt parent "tolua_ubox" box */
        lua_newtable(L);                 /* ... mt parent "tolua_ubox" box boxmt */
        lua_pushliteral(L, "__mode");    /* ... box boxmt "__mode" */
        lua_pushliteral(L, "v");         /* ... box boxmt "__mode" "v" */
        lua_rawset(L, -3);               /* ... box boxmt */
        lua_setmetatable(L, -2);         /* ... mt parent "tolua_ubox" box */
        lua_rawset(L, -4);               /* ... mt parent        mt.tolua_ubox = box */
    }
}

void mapInheritance(lua_State* L, const char* name, const char* base) {
    luaL_getmetatable(L, name); /* ... mt */
    if (base && *base) {
        luaL_getmetatable(L, base); /* ... mt parent */
    } else {
        if (lua_getmetatable(L, -1)) { /* ... mt itsmt: already placed in a hierarchy */
            lua_pop(L, 2);
            return;
        }
        luaL_getmetatable(L, "tolua_commonclass"); /* ... mt parent */
    }
    setProxyBox(L);
    lua_setmetatable(L, -2); /* ... mt */
    lua_pop(L, 1);           /* ... */
}

void setCollector(lua_State* L, const char* type, lua_CFunction col) {
    luaL_getmetatable(L, type);      /* ... mt */
    lua_pushstring(L, ".collector"); /* ... mt ".collector" */
    lua_pushcfunction(L, col);       /* ... mt ".collector" col */
    lua_rawset(L, -3);               /* ... mt */
    lua_pop(L, 1);                   /* ... */
}

// Gets (creating on first use) the table stored raw under `key` in the table at -1.
void pushSubtable(lua_State* L, const char* key) {
    lua_pushstring(L, key); /* ... t key */
    lua_rawget(L, -2);      /* ... t sub|nil */
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);          /* ... t */
        lua_newtable(L);        /* ... t sub */
        lua_pushstring(L, key); /* ... t sub key */
        lua_pushvalue(L, -2);   /* ... t sub key sub */
        lua_rawset(L, -4);      /* ... t sub */
    }
}

}  // namespace

void tolua_open(lua_State* L) {
    int top = lua_gettop(L);
    pushRegistryField(L, "tolua_opened");
    bool opened = lua_isboolean(L, -1);
    lua_pop(L, 1);
    if (!opened) {
        lua_pushstring(L, "tolua_opened");
        lua_pushboolean(L, 1);
        lua_rawset(L, LUA_REGISTRYINDEX);

        rawsetRegistryTable(L, "tolua_value_root");

        lua_pushstring(L, "tolua_ubox");  /* "tolua_ubox" */
        lua_newtable(L);                  /* "tolua_ubox" box */
        lua_newtable(L);                  /* "tolua_ubox" box boxmt */
        lua_pushliteral(L, "__mode");     /* "tolua_ubox" box boxmt "__mode" */
        lua_pushliteral(L, "v");          /* "tolua_ubox" box boxmt "__mode" "v" */
        lua_rawset(L, -3);                /* "tolua_ubox" box boxmt */
        lua_setmetatable(L, -2);          /* "tolua_ubox" box */
        lua_rawset(L, LUA_REGISTRYINDEX); /* (empty) */

        rawsetRegistryTable(L, "tolua_super");
        rawsetRegistryTable(L, "tolua_gc");

        lua_pushstring(L, "tolua_gc_event");
        pushRegistryField(L, "tolua_gc");
        pushRegistryField(L, "tolua_super");
        lua_pushcclosure(L, classGcEvent, 2);
        lua_rawset(L, LUA_REGISTRYINDEX);

        openRememberedLookUps(L);
        newMetatable(L, "tolua_commonclass");
        openScriptModule(L);
    }
    lua_settop(L, top);
}

void tolua_module(lua_State* L, const char* name, int hasVariables) {
    if (name) {
        lua_pushstring(L, name); /* ... parent name */
        lua_rawget(L, -2);       /* ... parent module|nil */
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);           /* ... parent */
            lua_newtable(L);         /* ... parent module */
            lua_pushstring(L, name); /* ... parent module name */
            lua_pushvalue(L, -2);    /* ... parent module name module */
            lua_rawset(L, -4);       /* ... parent module */
        }
    } else {
        lua_pushglobaltable(L); /* ... parent _G */
    }
    if (hasVariables) {
        bool hasModuleMetatable = false;
        if (lua_getmetatable(L, -1)) {    /* ... module mmt */
            lua_pushstring(L, "__index"); /* ... module mmt "__index" */
            lua_rawget(L, -2);            /* ... module mmt index */
            hasModuleMetatable = lua_tocfunction(L, -1) == moduleIndexEvent;
            lua_pop(L, 2); /* ... module */
        }
        if (!hasModuleMetatable) {
            lua_newtable(L); /* ... module mmt */
            lua_pushstring(L, "__index");
            lua_pushcfunction(L, moduleIndexEvent);
            lua_rawset(L, -3); /* ... module mmt */
            lua_pushstring(L, "__newindex");
            lua_pushcfunction(L, moduleNewindexEvent);
            lua_rawset(L, -3); /* ... module mmt */
            // The module's earlier metatable chains on: ... module mmt old -> ... module mmt
            if (lua_getmetatable(L, -2)) lua_setmetatable(L, -2);
            lua_setmetatable(L, -2); /* ... module */
        }
    }
    lua_pop(L, 1); /* ... parent */
}

void tolua_beginmodule(lua_State* L, const char* name) {
    if (!name) {
        lua_pushglobaltable(L);
        return;
    }
    lua_pushstring(L, name); /* ... parent name */
    lua_rawget(L, -2);       /* ... parent module|nil */
    if (lua_istable(L, -1)) {
        lua_pushstring(L, ".isclass"); /* ... parent module ".isclass" */
        lua_rawget(L, -2);             /* ... parent module flag */
        bool isClass = !lua_isnil(L, -1);
        lua_pop(L, 1); /* ... parent module */
        // A class is filled through its type metatable: ... parent module mt -> ... parent mt
        if (isClass && lua_getmetatable(L, -1)) lua_remove(L, -2);
    }
}

void tolua_endmodule(lua_State* L) { lua_pop(L, 1); }

namespace {

// Runs the function in its upvalue inside a bound-call scope: the objects its
// conversions hold are given back when it returns (CallHolds.h).
int callInBoundScope(lua_State* L) {
    const stage2d::BoundCallScope scope = stage2d::enterBoundCall();
    const int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
    stage2d::leaveBoundCall(scope);
    return results;
}

}  // namespace

void tolua_pushboundfunction(lua_State* L, lua_CFunction func) {
    lua_pushcfunction(L, func);               /* ... f */
    lua_pushcclosure(L, callInBoundScope, 1); /* ... scoped(f) */
}

void tolua_function(lua_State* L, const char* name, lua_CFunction func) {
    tolua_classes_changed();
    lua_pushstring(L, name);          /* ... t name */
    tolua_pushboundfunction(L, func); /* ... t name f */
    lua_rawset(L, -3);                /* ... t */
}

void tolua_scopedfunction(lua_State* L, const char* name, lua_CFunction func) {
    tolua_classes_changed();
    lua_pushstring(L, name);    /* ... t name */
    lua_pushcfunction(L, func); /* ... t name f */
    lua_rawset(L, -3);          /* ... t */
}

void tolua_variable(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set) {
    tolua_classes_changed();
    pushSubtable(L, ".get");   /* ... t get */
    lua_pushstring(L, name);   /* ... t get name */
    lua_pushcfunction(L, get); /* ... t get name getter */
    lua_rawset(L, -3);         /* ... t get */
    lua_pop(L, 1);             /* ... t */
    if (set) {
        pushSubtable(L, ".set");   /* ... t set */
        lua_pushstring(L, name);   /* ... t set name */
        lua_pushcfunction(L, set); /* ... t set name setter */
        lua_rawset(L, -3);         /* ... t set */
        lua_pop(L, 1);             /* ... t */
    }
}

void tolua_array(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set) {
    tolua_classes_changed();
    pushSubtable(L, ".get"); /* ... t get */
    lua_pushstring(L, name); /* ... t get name */
    lua_newtable(L);         /* ... t get name array */
    lua_pushvalue(L, -1);    /* ... t get name array array */
    lua_setmetatable(L, -2); /* ... t get name array: its own metatable */
    lua_pushstring(L, "__index");
    lua_pushcfunction(L, get);
    lua_rawset(L, -3); /* ... t get name array */
    lua_pushstring(L, "__newindex");
    lua_pushcfunction(L, set ? set : constArrayError);
    lua_rawset(L, -3); /* ... t get name array */
    lua_rawset(L, -3); /* ... t get */
    lua_pop(L, 1);     /* ... t */
}

void tolua_constant(lua_State* L, const char* name, lua_Number value) {
    tolua_classes_changed();
    lua_pushstring(L, name);  /* ... t name */
    lua_pushnumber(L, value); /* ... t name value */
    lua_rawset(L, -3);        /* ... t */
}

void tolua_usertype(lua_State* L, const char* type) {
    tolua_classes_changed();
    char ctype[128];
    constName(ctype, type);
    if (newMetatable(L, ctype) && newMetatable(L, type)) mapSuper(L, type, ctype);
    // Again once done: a finalizer run by an allocation above may have
    // remembered what the tables said before.
    tolua_classes_changed();
}

void tolua_cclass(lua_State* L, const char* lname, const char* name, const char* base, lua_CFunction col) {
    tolua_classes_changed();
    char cname[128];
    char cbase[128];
    constName(cname, name);
    constName(cbase, base);

    // Both types exist before they are linked: a class whose type or base was
    // never declared gets an empty type (filled when it is registered later)
    // instead of a nil metatable in the chain.
    tolua_usertype(L, name);
    if (base && *base) tolua_usertype(L, base);

    mapInheritance(L, name, base);
    mapInheritance(L, cname, name);
    mapSuper(L, cname, cbase);
    mapSuper(L, name, base);

    if (col) setCollector(L, name, col);

    lua_pushstring(L, lname);      /* ... module lname */
    lua_newtable(L);               /* ... module lname class */
    lua_pushstring(L, ".isclass"); /* ... module lname class ".isclass" */
    lua_pushboolean(L, 1);         /* ... module lname class ".isclass" true */
    lua_rawset(L, -3);             /* ... module lname class */
    luaL_getmetatable(L, name);    /* ... module lname class mt */
    lua_setmetatable(L, -2);       /* ... module lname class */
    lua_rawset(L, -3);             /* ... module */

    if (col) setCollector(L, cname, col);
    tolua_classes_changed();  // again once done, as in tolua_usertype
}

void tolua_addbase(lua_State* L, const char* name, const char* base) {
    tolua_classes_changed();
    char cname[128];
    char cbase[128];
    constName(cname, name);
    constName(cbase, base);
    mapSuper(L, cname, cbase);
    mapSuper(L, name, base);
    tolua_classes_changed();  // again once done, as in tolua_usertype
}

int tolua_register_gc(lua_State* L, int lo) {
    lo = lua_absindex(L, lo);
    void* block = lua_touserdata(L, lo);
    if (lua_type(L, lo) != LUA_TUSERDATA || !block) return 0;
    void* value = *static_cast<void**>(block);
    int top = lua_gettop(L);
    pushRegistryField(L, "tolua_gc"); /* ... gc */
    lua_pushlightuserdata(L, value);  /* ... gc value */
    lua_rawget(L, -2);                /* ... gc mt|nil */
    int registered = 0;
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);                   /* ... gc */
        lua_pushlightuserdata(L, value); /* ... gc value */
        if (lua_getmetatable(L, lo)) {   /* ... gc value mt */
            lua_rawset(L, -3);           /* ... gc         gc[value] = mt */
            registered = 1;
        }
    }
    lua_settop(L, top);
    return registered;
}

int tolua_default_collect(lua_State* L) {
    std::free(tolua_tousertype(L, 1, nullptr));
    return 0;
}

int tolua_fast_isa(lua_State* L, int mt_indexa, int mt_indexb, int super_index) {
    mt_indexa = lua_absindex(L, mt_indexa);
    mt_indexb = lua_absindex(L, mt_indexb);
    if (lua_rawequal(L, mt_indexa, mt_indexb)) return 1;
    int top = lua_gettop(L);
    if (super_index)
        lua_pushvalue(L, super_index);
    else
        pushRegistryField(L, "tolua_super");
    int result = 0;
    if (lua_istable(L, -1)) {        /* ... super */
        lua_pushvalue(L, mt_indexa); /* ... super mta */
        lua_rawget(L, -2);           /* ... super basesa|nil */
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, mt_indexb);      /* ... super basesa mtb */
            lua_rawget(L, LUA_REGISTRYINDEX); /* ... super basesa nameb|nil */
            if (!lua_isnil(L, -1)) {
                lua_rawget(L, -2); /* ... super basesa flag */
                result = lua_toboolean(L, -1);
            }
        }
    }
    lua_settop(L, top);
    return result;
}

void* tolua_copy(lua_State* L, void* value, unsigned int size) {
    void* clone = std::malloc(size);
    if (!clone) tolua_error(L, "insuficient memory", nullptr);
    std::memcpy(clone, value, size);
    return clone;
}

int tolua_dobuffer(lua_State* L, const char* buffer, unsigned int size, const char* name) {
    int status = luaL_loadbuffer(L, buffer, size, name);
    if (status != LUA_OK) return status;
    return lua_pcall(L, 0, 0, 0);
}
