#pragma once
// The binding runtime: Lua type metatables, class and module registration,
// one proxy per native pointer, type tests, pushes, reads and argument errors.
// All of its state lives in the Lua registry of the state it was opened in (the
// state's extra space only points into it).

#include <lua.hpp>

struct tolua_Error {
    int index;
    int array;
    const char* type;
};

using lua_Object = int;

// Types, classes and modules.
void tolua_open(lua_State* L);
void tolua_module(lua_State* L, const char* name, int hasVariables);
void tolua_beginmodule(lua_State* L, const char* name);
void tolua_endmodule(lua_State* L);
// Stores `func` in the table on top under `name`, run inside a bound-call
// scope: the objects its conversions keep alive are given back when it returns
// (CallHolds.h).
void tolua_function(lua_State* L, const char* name, lua_CFunction func);
// Pushes `func` as tolua_function stores it.
void tolua_pushboundfunction(lua_State* L, lua_CFunction func);
// Stores a function that opens its own bound-call scope (the generated
// bindings do) as it is.
void tolua_scopedfunction(lua_State* L, const char* name, lua_CFunction func);
void tolua_variable(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);
void tolua_array(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);
void tolua_constant(lua_State* L, const char* name, lua_Number value);
void tolua_usertype(lua_State* L, const char* type);
void tolua_cclass(lua_State* L, const char* lname, const char* name, const char* base, lua_CFunction col);
void tolua_addbase(lua_State* L, const char* name, const char* base);
int tolua_register_gc(lua_State* L, int lo);
int tolua_default_collect(lua_State* L);
int tolua_fast_isa(lua_State* L, int mt_indexa, int mt_indexb, int super_index);
void* tolua_copy(lua_State* L, void* value, unsigned int size);
int tolua_dobuffer(lua_State* L, const char* buffer, unsigned int size, const char* name);

// Type names and the error reporter.
const char* tolua_typename(lua_State* L, int lo);
void tolua_error(lua_State* L, const char* msg, tolua_Error* err);

// Tests: 1 accepted; 0 refused with the record filled.
int tolua_isnoobj(lua_State* L, int lo, tolua_Error* err);
int tolua_isvalue(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isvaluenil(lua_State* L, int lo, tolua_Error* err);
int tolua_isboolean(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isnumber(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isstring(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_istable(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isuserdata(lua_State* L, int lo, int def, tolua_Error* err);
int tolua_isusertable(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
int tolua_isusertype(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
int tolua_isvaluearray(lua_State* L, int lo, int dim, int def, tolua_Error* err);
int tolua_isbooleanarray(lua_State* L, int lo, int dim, int def, tolua_Error* err);
int tolua_isnumberarray(lua_State* L, int lo, int dim, int def, tolua_Error* err);
int tolua_isstringarray(lua_State* L, int lo, int dim, int def, tolua_Error* err);
int tolua_istablearray(lua_State* L, int lo, int dim, int def, tolua_Error* err);
int tolua_isuserdataarray(lua_State* L, int lo, int dim, int def, tolua_Error* err);
int tolua_isusertypearray(lua_State* L, int lo, const char* type, int dim, int def, tolua_Error* err);
bool luaval_is_usertype(lua_State* L, int lo, const char* type, int def);

// Pushes: each pushes exactly one value.
void tolua_pushvalue(lua_State* L, int lo);
void tolua_pushboolean(lua_State* L, int value);
void tolua_pushnumber(lua_State* L, lua_Number value);
void tolua_pushstring(lua_State* L, const char* value);
void tolua_pushuserdata(lua_State* L, void* value);
void tolua_pushusertype(lua_State* L, void* value, const char* type);
void tolua_pushusertype_and_addtoroot(lua_State* L, void* value, const char* type);
void tolua_pushusertype_and_takeownership(lua_State* L, void* value, const char* type);
void tolua_add_value_to_root(lua_State* L, void* ptr);
void tolua_remove_value_from_root(lua_State* L, void* ptr);

void tolua_pushfieldvalue(lua_State* L, int lo, int index, int v);
void tolua_pushfieldboolean(lua_State* L, int lo, int index, int v);
void tolua_pushfieldnumber(lua_State* L, int lo, int index, lua_Number v);
void tolua_pushfieldstring(lua_State* L, int lo, int index, const char* v);
void tolua_pushfielduserdata(lua_State* L, int lo, int index, void* v);
void tolua_pushfieldusertype(lua_State* L, int lo, int index, void* v, const char* type);
void tolua_pushfieldusertype_and_takeownership(lua_State* L, int lo, int index, void* v, const char* type);

// Reads: never raise; the default when the argument is absent.
lua_Number tolua_tonumber(lua_State* L, int narg, lua_Number def);
const char* tolua_tostring(lua_State* L, int narg, const char* def);
int tolua_toboolean(lua_State* L, int narg, int def);
void* tolua_touserdata(lua_State* L, int narg, void* def);
void* tolua_tousertype(lua_State* L, int narg, void* def);
int tolua_tovalue(lua_State* L, int narg, int def);

lua_Number tolua_tofieldnumber(lua_State* L, int lo, int index, lua_Number def);
const char* tolua_tofieldstring(lua_State* L, int lo, int index, const char* def);
void* tolua_tofielduserdata(lua_State* L, int lo, int index, void* def);
void* tolua_tofieldusertype(lua_State* L, int lo, int index, void* def);
int tolua_tofieldvalue(lua_State* L, int lo, int index, int def);
int tolua_getfieldboolean(lua_State* L, int lo, int index, int def);

// Internal to the runtime, shared between its files.
namespace tolua_detail {
// Metatable chains are walked at most this far. Class hierarchies are far
// shallower; a chain that a script made circular (a metatable that is its own
// metatable) ends the walk as "not found" instead of looping forever.
inline constexpr int kMaxMetatableWalk = 128;
void pushClassEvents(lua_State* L);  // fills the metatable on top with the class events
// Sets up the per-state record of remembered method look-ups. The runtime owns
// the state's extra space (lua_getextraspace): it points there. Threads copy
// the main thread's extra space when they are made, and Lua leaves it unset
// in a new state, so a state makes no thread before tolua_open unless it
// cleared that space first (createScriptState does): such a thread then
// walks the classes at each look-up.
void openRememberedLookUps(lua_State* L);
int moduleIndexEvent(lua_State* L);
int moduleNewindexEvent(lua_State* L);
int classGcEvent(lua_State* L);
int constArrayError(lua_State* L);
bool isUsertype(lua_State* L, int lo, const char* type);
// The same for a value whose lua_type the caller read already (`tag`): a
// receiver check then asks Lua for it once.
bool isUsertypeOfTag(lua_State* L, int lo, int tag, const char* type);
// The same for a type name written in the program's text, whose address names
// it for the program's life: the answer for a proxy is remembered per state by
// the addresses of its metatable and of the name until the class tables
// change through the runtime, so a repeated test compares two pointers.
bool isUsertypeOfLiteral(lua_State* L, int lo, int tag, const char* type);
bool pushTableInstance(lua_State* L, int lo);
void openScriptModule(lua_State* L);  // the global table "tolua"
// Pushes the proxy at `lo` re-typed as `type`, or nil: only a live proxy this
// runtime made, and only within its own class hierarchy: up to a base of its
// current type, or down to a type that its engine object (derived from Ref)
// really is. The script's tolua.cast, and any replacement of it that maps
// other names first, go through here.
void pushCast(lua_State* L, int lo, const char* type);
// Builds "const " + name, keeping at most 120 characters of the name.
void constName(char (&buffer)[128], const char* name);
}  // namespace tolua_detail
