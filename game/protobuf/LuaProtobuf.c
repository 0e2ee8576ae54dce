/* Script module "protobuf.c". Native objects reach the scripts as light
 * userdata; the gc_registry is the only full userdata.
 *
 * Light userdata are bare pointers, so every handle a script passes in is
 * looked up in the per-kind live tables of the Lua registry before it is used:
 * a deleted handle, one of another kind or a pointer that is no handle at all
 * raises "userdata %d is nil". What is made from a handle (readers, writers and
 * patterns from an environment, nested readers and sub-writers from their
 * message, buffers from a writer) is recorded as its child, and leaves the live
 * tables with it. Deleting a handle twice, or both explicitly and through a
 * gc_registry, releases it once; nested handles are never released alone.
 *
 * Live values: environments map to the number of registries that will delete
 * them (false once doomed while a decode still reads them); top-level readers,
 * writers and patterns to true, or to the registry that owns them; nested
 * readers and sub-writers to 0; handed-out byte spans to their length, or to
 * the {pointer, length, anchor} table of an unpacked slice. */
#include "game/protobuf/LuaProtobuf.h"
#include "foundation/base/NumberConversions.h"
#include "game/protobuf/Protobuf.h"

#include <lauxlib.h>
#include <lua.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* ---- handle tracking --------------------------------------------------------- */

static const char live_envs_key = 'e';
static const char live_readers_key = 'r';
static const char live_writers_key = 'w';
static const char live_patterns_key = 'p';
static const char live_spans_key = 's';
static const char children_key = 'c';
static const char decode_pins_key = 'd';
static const char closer_key = 'x';

/* Pushes the live table of a kind, creating it on first use. Unpacked slices
 * are tracked only while their tables live: the spans table has weak values. */
static void live_table(lua_State *L, const char *key)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        if (key == &live_spans_key) {
            lua_createtable(L, 0, 1);
            lua_pushliteral(L, "v");
            lua_setfield(L, -2, "__mode");
            lua_setmetatable(L, -2);
        }
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, key);
    }
}

/* Sets live[kind][p] to the value on top of the stack (nil removes); pops it. */
static void live_set(lua_State *L, const char *key, void *p)
{
    live_table(L, key);
    lua_insert(L, -2);
    lua_rawsetp(L, -2, p);
    lua_pop(L, 1);
}

static void live_mark(lua_State *L, const char *key, void *p)
{
    lua_pushboolean(L, 1);
    live_set(L, key, p);
}

static void live_clear(lua_State *L, const char *key, void *p)
{
    lua_pushnil(L);
    live_set(L, key, p);
}

/* Pushes live[kind][p] and returns its Lua type. */
static int live_get(lua_State *L, const char *key, void *p)
{
    live_table(L, key);
    int type = lua_rawgetp(L, -1, p);
    lua_remove(L, -2);
    return type;
}

/* A top-level handle is one the script deletes: true, or its registry. */
static int is_top_level_type(int type)
{
    return type == LUA_TBOOLEAN || type == LUA_TLIGHTUSERDATA;
}

static int is_top_level(lua_State *L, const char *key, void *p)
{
    if (!p)
        return 0;
    int type = live_get(L, key, p);
    lua_pop(L, 1);
    return is_top_level_type(type);
}

/* Records `child` (of kind `kind`) as made from `parent`. */
static void adopt(lua_State *L, void *parent, const char *kind, void *child)
{
    live_table(L, &children_key); /* ... children */
    if (lua_rawgetp(L, -1, parent) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, -3, parent);
    } /* ... children list */
    lua_pushlightuserdata(L, (void *)kind);
    lua_rawsetp(L, -2, child);
    lua_pop(L, 2);
}

static void release(lua_State *L, const char *kind, void *p);

/* Releases everything recorded as made from `p`, depth first. */
static void release_children(lua_State *L, void *p)
{
    luaL_checkstack(L, 6, "handles nested too deeply");
    live_table(L, &children_key); /* ... children */
    if (lua_rawgetp(L, -1, p) != LUA_TTABLE) {
        lua_pop(L, 2);
        return;
    } /* ... children list */
    lua_pushnil(L);
    lua_rawsetp(L, -3, p);
    lua_pushnil(L);
    while (lua_next(L, -2)) { /* ... children list child kind */
        void *child = lua_touserdata(L, -2);
        const char *kind = lua_touserdata(L, -1);
        lua_pop(L, 1);
        release(L, kind, child);
    }
    lua_pop(L, 2);
}

/* Forgets a handle and what was made from it; a top-level reader, writer or
 * pattern is deleted as well (nested ones are freed with their parents). */
static void release(lua_State *L, const char *kind, void *p)
{
    int type = live_get(L, kind, p);
    lua_pop(L, 1);
    if (type == LUA_TNIL)
        return;
    release_children(L, p);
    live_clear(L, kind, p);
    if (!is_top_level_type(type))
        return;
    if (kind == &live_readers_key)
        rmessage_delete(p);
    else if (kind == &live_writers_key)
        wmessage_delete(p);
    else if (kind == &live_patterns_key)
        pattern_delete(p);
}

/* Deletes an environment and every handle made from it. */
static void release_env(lua_State *L, proto_env *env)
{
    release_children(L, env);
    live_clear(L, &live_envs_key, env);
    proto_env_delete(env);
}

/* Decodes in progress through an environment. */
static lua_Integer decode_pins(lua_State *L, proto_env *env)
{
    live_get(L, &decode_pins_key, env);
    lua_Integer pins = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return pins;
}

static void set_decode_pins(lua_State *L, proto_env *env, lua_Integer pins)
{
    if (pins > 0)
        lua_pushinteger(L, pins);
    else
        lua_pushnil(L);
    live_set(L, &decode_pins_key, env);
}

/* The last registry of an environment is gone: delete it now, or when the
 * last decode reading through it returns. */
static void env_unused(lua_State *L, proto_env *env)
{
    if (decode_pins(L, env) > 0) {
        lua_pushboolean(L, 0);
        live_set(L, &live_envs_key, env);
    } else {
        release_env(L, env);
    }
}

/* Length of the live span that starts at `p`, or -1. */
static lua_Integer span_length(lua_State *L, const void *p, int depth)
{
    if (!p || depth > 64)
        return -1;
    lua_Integer length = -1;
    int type = live_get(L, &live_spans_key, (void *)p); /* ... entry */
    if (type == LUA_TNUMBER) {
        length = lua_tointeger(L, -1);
    } else if (type == LUA_TTABLE) {
        /* An unpacked slice: valid while the bytes it points into are. */
        lua_rawgeti(L, -1, 2);
        lua_rawgeti(L, -2, 3); /* ... entry n anchor */
        lua_Integer n = lua_tointeger(L, -2);
        if (lua_type(L, -1) == LUA_TSTRING)
            length = n;
        else if (lua_type(L, -1) == LUA_TLIGHTUSERDATA && span_length(L, lua_touserdata(L, -1), depth + 1) >= 0)
            length = n;
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return length;
}

/* Raises unless `n` bytes at `p` lie within a span this module handed out. */
static void check_span(lua_State *L, const void *p, lua_Integer n, int arg)
{
    if (n == 0 && !p)
        return;
    lua_Integer length = span_length(L, p, 0);
    if (n < 0 || length < 0 || n > length)
        luaL_argerror(L, arg, "buffer not handed out by this module, or read past its end");
}

/* Records the slice table on top of the stack as a span. */
static void track_slice(lua_State *L, const void *p)
{
    if (!p || span_length(L, p, 0) >= 0)
        return;
    lua_pushvalue(L, -1);
    live_set(L, &live_spans_key, (void *)p);
}

/* ---- argument helpers ------------------------------------------------------------ */

/* A live handle of `kind` at `index`; anything else raises. */
static void *check_handle(lua_State *L, int index, const char *kind)
{
    void *p = lua_isuserdata(L, index) ? lua_touserdata(L, index) : NULL;
    int type = p ? live_get(L, kind, p) : LUA_TNIL;
    if (p)
        lua_pop(L, 1);
    /* A doomed environment (false) serves only the decode that holds it. */
    if (type == LUA_TNIL || (kind == &live_envs_key && type != LUA_TNUMBER))
        luaL_error(L, "userdata %d is nil", index);
    return p;
}

static proto_env *check_env(lua_State *L, int index)
{
    return check_handle(L, index, &live_envs_key);
}

static rmessage *check_reader(lua_State *L, int index)
{
    return check_handle(L, index, &live_readers_key);
}

static wmessage *check_writer(lua_State *L, int index)
{
    return check_handle(L, index, &live_writers_key);
}

static pattern *check_pattern(lua_State *L, int index)
{
    return check_handle(L, index, &live_patterns_key);
}

/* Bytes given as a string at `index`, or as a pointer there and a length at
 * index + 1. */
static byte_slice check_bytes(lua_State *L, int index)
{
    byte_slice slice = {NULL, 0};
    size_t length = 0;
    if (lua_type(L, index) == LUA_TSTRING) {
        slice.data = (char *)lua_tolstring(L, index, &length);
    } else if (lua_isuserdata(L, index)) {
        slice.data = lua_touserdata(L, index);
        lua_Integer n = luaL_checkinteger(L, index + 1);
        check_span(L, slice.data, n, index + 1);
        length = (size_t)n;
    } else {
        slice.data = (char *)luaL_checklstring(L, index, &length);
    }
    luaL_argcheck(L, length <= INT32_MAX, index, "too many bytes");
    slice.length = (int32_t)length;
    return slice;
}

static int32_t to_index(lua_Integer i)
{
    return i >= INT32_MIN && i <= INT32_MAX ? (int32_t)i : -1;
}

static lua_Integer whole(uint32_t low, uint32_t high)
{
    return (lua_Integer)((uint64_t)high << 32 | low);
}

/* A float to a 64-bit value without undefined conversions: truncated toward
 * zero, saturated at the ends, values from 2^63 to 2^64 taken as unsigned. */
static uint64_t float_to_bits(lua_Number x)
{
    if (x >= 9223372036854775808.0)
        return stage2d_saturate_to_uint64(x);
    return (uint64_t)stage2d_saturate_to_int64(x);
}

/* A float for an integer field: signed fields saturate at their own ends (a
 * huge value is the largest of the field, not all bits set); the others take
 * float_to_bits. */
static uint64_t float_to_field_bits(lua_Number x, int field_type)
{
    switch (field_type) {
    case TYPE_INT32:
    case TYPE_SINT32:
    case TYPE_SFIXED32:
        return (uint64_t)(int64_t)stage2d_saturate_to_int32(x);
    case TYPE_INT64:
    case TYPE_SINT64:
    case TYPE_SFIXED64:
        return (uint64_t)stage2d_saturate_to_int64(x);
    default:
        return float_to_bits(x);
    }
}

/* ---- environment ------------------------------------------------------------------------- */

/* Finaliser of the state's closer: the state is closing, so every environment
 * still live goes now with all that was made from it (an environment never
 * handed to a gc_registry has no other way out). Registries finalised after
 * this find their handles gone and release nothing twice. */
static int close_envs(lua_State *L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, &closer_key);
    int ours = lua_type(L, 1) == LUA_TUSERDATA && lua_touserdata(L, 1) == lua_touserdata(L, -1);
    lua_pop(L, 1);
    if (!ours)
        return 0;
    /* Gathered first: releasing an environment changes the live table. */
    live_table(L, &live_envs_key); /* ... envs */
    lua_newtable(L);               /* ... envs list */
    lua_Integer count = 0;
    lua_pushnil(L);
    while (lua_next(L, -3)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, ++count);
    }
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        proto_env *env = lua_touserdata(L, -1);
        lua_pop(L, 1);
        release_env(L, env);
    }
    lua_pop(L, 2);
    return 0;
}

/* Makes the state's closer once: a userdata kept in the registry, so it is
 * finalised only when the state closes. */
static void ensure_closer(lua_State *L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &closer_key) == LUA_TUSERDATA) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, close_envs);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &closer_key);
}

static int l_env_new(lua_State *L)
{
    ensure_closer(L);
    proto_env *env = proto_env_new();
    lua_pushinteger(L, 0); /* registries that will delete it */
    live_set(L, &live_envs_key, env);
    lua_pushlightuserdata(L, env);
    return 1;
}

static int l_env_register(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    size_t length;
    const char *bytes = luaL_checklstring(L, 2, &length);
    luaL_argcheck(L, length <= INT32_MAX, 2, "too many bytes");
    byte_slice slice = {(char *)bytes, (int32_t)length};
    if (register_file_set(env, slice) != 0)
        return luaL_error(L, "register fail");
    return 0;
}

static int l_env_type(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    const char *message = luaL_checkstring(L, 2);
    if (lua_isnoneornil(L, 3)) {
        lua_pushboolean(L, proto_env_message(env, message) != NULL);
        return 1;
    }
    const char *field = luaL_checkstring(L, 3);
    const char *type_name;
    lua_pushinteger(L, proto_env_field_type(env, message, field, &type_name));
    if (!type_name)
        return 1;
    lua_pushstring(L, type_name);
    return 2;
}

static int l_env_enum_id(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    const char *enum_name = luaL_checkstring(L, 2);
    const char *value = luaL_checkstring(L, 3);
    enum_desc *e = proto_env_enum(env, enum_name);
    int32_t id;
    if (!e || name_id_map_query(e->by_name, value, &id))
        return 0;
    lua_pushinteger(L, id);
    return 1;
}

static int l_last_error(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    lua_pushstring(L, proto_env_last_error(env));
    return 1;
}

/* ---- reader ---------------------------------------------------------------------------------- */

static int l_rmessage_new(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    const char *message = luaL_checkstring(L, 2);
    byte_slice slice = check_bytes(L, 3);
    /* The reader keeps its own copy: a script string may be collected while
     * the reader still hands out bytes that point into it. */
    rmessage *reader = rmessage_new_copy(env, message, slice);
    if (!reader)
        return 0;
    live_mark(L, &live_readers_key, reader);
    adopt(L, env, &live_readers_key, reader);
    lua_pushlightuserdata(L, reader);
    return 1;
}

/* Deleting is lenient: a stale, nested or foreign handle is left alone. */
static int l_rmessage_delete(lua_State *L)
{
    rmessage *reader = lua_touserdata(L, 1);
    if (is_top_level(L, &live_readers_key, reader))
        release(L, &live_readers_key, reader);
    return 0;
}

static int l_rmessage_int(lua_State *L)
{
    rmessage *reader = check_reader(L, 1);
    const char *name = luaL_checkstring(L, 2);
    int32_t index = to_index(luaL_checkinteger(L, 3));
    uint32_t high;
    uint32_t low = rmessage_integer(reader, name, index, &high);
    lua_pushinteger(L, whole(low, high));
    return 1;
}

static int l_rmessage_real(lua_State *L)
{
    rmessage *reader = check_reader(L, 1);
    const char *name = luaL_checkstring(L, 2);
    int32_t index = to_index(luaL_checkinteger(L, 3));
    lua_pushnumber(L, rmessage_real(reader, name, index));
    return 1;
}

static int l_rmessage_string(lua_State *L)
{
    rmessage *reader = check_reader(L, 1);
    const char *name = luaL_checkstring(L, 2);
    int32_t index = to_index(lua_tointeger(L, 3));
    int32_t length;
    const char *text = rmessage_string(reader, name, index, &length);
    lua_pushlstring(L, text ? text : "", text ? (size_t)length : 0);
    return 1;
}

static int l_rmessage_message(lua_State *L)
{
    rmessage *reader = check_reader(L, 1);
    const char *name = luaL_checkstring(L, 2);
    int32_t index = to_index(lua_tointeger(L, 3));
    rmessage *nested = rmessage_message(reader, name, index);
    if (nested && !is_top_level(L, &live_readers_key, nested)) {
        lua_pushinteger(L, 0);
        live_set(L, &live_readers_key, nested);
        /* An absent message reads as its type's shared empty reader. */
        void *parent = nested == nested->message->empty_reader ? (void *)nested->message->env : (void *)reader;
        adopt(L, parent, &live_readers_key, nested);
    }
    lua_pushlightuserdata(L, nested);
    return 1;
}

static int l_rmessage_size(lua_State *L)
{
    rmessage *reader = check_reader(L, 1);
    const char *name = luaL_checkstring(L, 2);
    lua_pushinteger(L, rmessage_size(reader, name));
    return 1;
}

/* ---- writer ----------------------------------------------------------------------------------- */

static int l_wmessage_new(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    const char *message = luaL_checkstring(L, 2);
    wmessage *writer = wmessage_new(env, message);
    if (writer) {
        live_mark(L, &live_writers_key, writer);
        adopt(L, env, &live_writers_key, writer);
    }
    lua_pushlightuserdata(L, writer);
    return 1;
}

static int l_wmessage_delete(lua_State *L)
{
    wmessage *writer = lua_touserdata(L, 1);
    if (is_top_level(L, &live_writers_key, writer))
        release(L, &live_writers_key, writer);
    return 0;
}

static int l_wmessage_real(lua_State *L)
{
    wmessage *writer = check_writer(L, 1);
    const char *name = luaL_checkstring(L, 2);
    lua_Number value = luaL_checknumber(L, 3);
    wmessage_real(writer, name, value);
    return 0;
}

static int l_wmessage_string(lua_State *L)
{
    wmessage *writer = check_writer(L, 1);
    const char *name = luaL_checkstring(L, 2);
    size_t length;
    const char *text = luaL_checklstring(L, 3, &length);
    luaL_argcheck(L, length <= INT32_MAX, 3, "string too long");
    /* An empty string is the only one whose length would read as "measure
     * the text"; strlen gives 0 for it as well. */
    if (wmessage_string(writer, name, text, (int32_t)length) != 0)
        return luaL_error(L, "Write string error : %s", text);
    return 0;
}

static int l_wmessage_message(lua_State *L)
{
    wmessage *writer = check_writer(L, 1);
    const char *name = luaL_checkstring(L, 2);
    wmessage *sub = wmessage_message(writer, name);
    if (sub) {
        lua_pushinteger(L, 0);
        live_set(L, &live_writers_key, sub);
        adopt(L, writer, &live_writers_key, sub);
    }
    lua_pushlightuserdata(L, sub);
    return 1;
}

static int l_wmessage_int(lua_State *L)
{
    wmessage *writer = check_writer(L, 1);
    const char *name = luaL_checkstring(L, 2);
    uint64_t v;
    if (lua_isinteger(L, 3)) {
        v = (uint64_t)lua_tointeger(L, 3);
    } else {
        int is_number;
        lua_Number x = lua_tonumberx(L, 3, &is_number);
        const field_desc *field = message_field(writer->message, name);
        v = is_number ? float_to_field_bits(x, field ? field->type : 0) : 0;
    }
    wmessage_integer(writer, name, (uint32_t)v, (uint32_t)(v >> 32));
    return 0;
}

static int l_wmessage_buffer(lua_State *L)
{
    wmessage *writer = check_writer(L, 1);
    byte_slice bytes = wmessage_buffer(writer);
    /* Readable by pointer and length until the writer goes. */
    if (bytes.data) {
        lua_pushinteger(L, bytes.length);
        live_set(L, &live_spans_key, bytes.data);
        adopt(L, writer, &live_spans_key, bytes.data);
    }
    lua_pushlightuserdata(L, bytes.data);
    lua_pushinteger(L, bytes.length);
    return 2;
}

static int l_wmessage_buffer_string(lua_State *L)
{
    wmessage *writer = check_writer(L, 1);
    byte_slice bytes = wmessage_buffer(writer);
    lua_pushlstring(L, bytes.data, (size_t)bytes.length);
    return 1;
}

/* ---- patterns ------------------------------------------------------------------------------------ */

static int l_pattern_new(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    const char *message = luaL_checkstring(L, 2);
    const char *format = luaL_checkstring(L, 3);
    /* Scripts pass no slot offsets: a format without "@" also gets the
     * automatic layout. */
    pattern *pat = pattern_new(env, message, format, NULL);
    if (!pat)
        return luaL_error(L, "create patten %s (%s) failed", message, format);
    live_mark(L, &live_patterns_key, pat);
    adopt(L, env, &live_patterns_key, pat);
    lua_pushlightuserdata(L, pat);
    return 1;
}

static int l_pattern_delete(lua_State *L)
{
    pattern *pat = lua_touserdata(L, 1);
    if (is_top_level(L, &live_patterns_key, pat))
        release(L, &live_patterns_key, pat);
    return 0;
}

static int is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

/* Records are scratch memory of one call: anything near this size is a
 * script's mistake, not a layout. */
enum { RECORD_SIZE_LIMIT = 16 << 20 };

/* Record bytes a script format character occupies. */
static int script_slot_size(char c)
{
    switch (c) {
    case 'b':
    case 'i':
        return 4;
    case 'd':
    case 'r':
        return 8;
    case 'm':
    case 's':
        return 16;
    default:
        return 64;
    }
}

static int l_pattern_size(lua_State *L)
{
    size_t length;
    const char *format = luaL_checklstring(L, 1, &length);
    lua_Integer size = 0;
    for (size_t i = 0; i < length; ++i)
        size += script_slot_size(format[i]);
    lua_pushinteger(L, size);
    return 1;
}

static const pattern_field *field_at(const pattern *pat, int64_t offset)
{
    for (int32_t i = 0; i < pat->count; ++i)
        if (pat->fields[i].offset == offset)
            return &pat->fields[i];
    return NULL;
}

static int is_array_ctype(int ctype)
{
    return ctype == CTYPE_ARRAY || ctype == CTYPE_PACKED;
}

static int is_slice_type(int field_type)
{
    return field_type == TYPE_STRING || field_type == TYPE_BYTES || field_type == TYPE_MESSAGE;
}

/* The script format and the record size must fit the pattern's layout: slices
 * and arrays are followed as pointers, so a script character may only read or
 * write one where the pattern keeps one of the same kind. Returns null when
 * they fit, else the reason. */
static const char *check_layout(const pattern *pat, const char *format, size_t length, lua_Integer size)
{
    if (size < 0 || size < pat->extent)
        return "record size smaller than the pattern's layout";
    if (size > RECORD_SIZE_LIMIT)
        return "record size too large";
    int64_t offset = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = format[i];
        int span = script_slot_size(c);
        if (offset + span > size)
            return "record size smaller than the format's layout";
        const pattern_field *pf = field_at(pat, offset);
        if (c == 's' || c == 'm') {
            if (!pf || pf->ctype != CTYPE_CELL)
                return "format slice without a slice slot";
        } else if (!is_lower(c)) {
            if (!pf || !is_array_ctype(pf->ctype))
                return "format array without an array slot";
            int slices = is_slice_type(pf->field_type);
            if ((c == 'S' || c == 'M') && !slices)
                return "format string array over a number array";
            if ((c == 'B' || c == 'D' || c == 'I' || c == 'R') && slices)
                return "format number array over a string array";
        } else if (script_slot_size(c) != 64) {
            /* Unknown lower-case characters read and write nothing. */
            for (int32_t k = 0; k < pat->count; ++k) {
                const pattern_field *other = &pat->fields[k];
                if (other->ctype != CTYPE_CELL && !is_array_ctype(other->ctype))
                    continue;
                int64_t start = other->offset, end = start + pattern_slot_size(other->ctype);
                if (offset < end && offset + span > start)
                    return "format number over a slice or array slot";
            }
        }
        offset += span;
    }
    return NULL;
}

static lua_Integer check_record(lua_State *L, const pattern *pat, const char *format, size_t length, lua_Integer size)
{
    const char *reason = check_layout(pat, format, length, size);
    if (reason)
        luaL_error(L, "pattern record refused: %s", reason);
    return size;
}

/* Reads a {pointer, length} table or a string at `index` as a slice. With
 * `strict`, a value of another kind raises; otherwise it gives an empty slice. */
static byte_slice message_slice(lua_State *L, int index, int strict, int arg)
{
    byte_slice slice = {NULL, 0};
    size_t length = 0;
    index = lua_absindex(L, index);
    if (lua_type(L, index) == LUA_TSTRING) {
        slice.data = (char *)lua_tolstring(L, index, &length);
    } else if (lua_type(L, index) == LUA_TTABLE) {
        lua_rawgeti(L, index, 1);
        lua_rawgeti(L, index, 2);
        int is_integer;
        lua_Integer n = lua_tointegerx(L, -1, &is_integer);
        void *p = lua_touserdata(L, -2);
        lua_pop(L, 2);
        if (!is_integer || n < 0 || (!p && n > 0)) {
            if (strict)
                luaL_argerror(L, arg, "{pointer, length} expected");
            return slice;
        }
        if (strict)
            check_span(L, p, n, arg);
        slice.data = p;
        length = (size_t)n;
    } else if (strict) {
        luaL_argerror(L, arg, "string or {pointer, length} expected");
    }
    if (length > INT32_MAX) {
        if (strict)
            luaL_argerror(L, arg, "too many bytes");
        length = 0;
    }
    slice.length = (int32_t)length;
    return slice;
}

static void check_element(lua_State *L, char c, int arg)
{
    switch (c) {
    case 'D':
    case 'R':
        if (!lua_isnumber(L, -1))
            luaL_argerror(L, arg, "table of numbers expected");
        break;
    case 'I':
        if (!lua_isinteger(L, -1))
            luaL_argerror(L, arg, "table of integers expected");
        break;
    case 'S':
        if (lua_type(L, -1) != LUA_TSTRING)
            luaL_argerror(L, arg, "table of strings expected");
        break;
    case 'M':
        message_slice(L, -1, 1, arg);
        break;
    }
}

static void push_element(lua_State *L, char c, value_array *array)
{
    value_cell cell;
    memset(&cell, 0, sizeof cell);
    switch (c) {
    case 'B':
        cell.integer.low = (uint32_t)lua_toboolean(L, -1);
        break;
    case 'D': {
        uint64_t v = lua_isinteger(L, -1) ? (uint64_t)lua_tointeger(L, -1) : float_to_bits(lua_tonumber(L, -1));
        cell.integer.low = (uint32_t)v;
        cell.integer.high = (uint32_t)(v >> 32);
        break;
    }
    case 'I': {
        int64_t v = (int32_t)(uint32_t)lua_tointeger(L, -1);
        cell.integer.low = (uint32_t)v;
        cell.integer.high = (uint32_t)((uint64_t)v >> 32);
        break;
    }
    case 'R':
        cell.real = lua_tonumber(L, -1);
        break;
    case 'S': {
        size_t length;
        cell.slice.data = (char *)lua_tolstring(L, -1, &length);
        cell.slice.length = length <= INT32_MAX ? (int32_t)length : 0;
        break;
    }
    case 'M':
        cell.slice = message_slice(L, -1, 0, 0);
        break;
    default:
        return; /* no element conversion: skipped */
    }
    value_array_push(array, cell);
}

/* One pass over the values of _pattern_pack. The checking pass raises on bad
 * values and writes nothing; the filling pass then cannot raise, so nothing
 * allocated for the record is lost to a script error. */
static void pack_values(lua_State *L, const pattern *pat, const char *format, size_t length, char *record, int fill)
{
    int64_t offset = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = format[i];
        int arg = (int)i + 4;
        char *slot = record + offset;
        offset += script_slot_size(c);
        switch (c) {
        case 'b': {
            int32_t v = lua_toboolean(L, arg);
            if (fill)
                memcpy(slot, &v, 4);
            continue;
        }
        case 'i': {
            uint32_t v = (uint32_t)luaL_checkinteger(L, arg);
            if (fill)
                memcpy(slot, &v, 4);
            continue;
        }
        case 'd': {
            int64_t v = luaL_checkinteger(L, arg);
            if (fill)
                memcpy(slot, &v, 8);
            continue;
        }
        case 'r': {
            double v = luaL_checknumber(L, arg);
            if (fill)
                memcpy(slot, &v, 8);
            continue;
        }
        case 's': {
            size_t n;
            const char *text = luaL_checklstring(L, arg, &n);
            luaL_argcheck(L, n <= INT32_MAX, arg, "string too long");
            byte_slice slice = {(char *)text, (int32_t)n};
            if (fill)
                memcpy(slot, &slice, sizeof slice);
            continue;
        }
        case 'm': {
            byte_slice slice = message_slice(L, arg, 1, arg);
            if (fill)
                memcpy(slot, &slice, sizeof slice);
            continue;
        }
        default:
            break;
        }
        if (is_lower(c))
            luaL_error(L, "unknown format %c", c);
        if (!lua_istable(L, arg))
            luaL_error(L, "need table for array type");
        lua_Integer n = (lua_Integer)lua_rawlen(L, arg);
        value_array *array = NULL;
        if (fill) {
            array = counted_malloc(sizeof *array);
            value_array_open(array, NULL);
            memcpy(slot, &array, sizeof array);
        }
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, arg, k);
            if (fill)
                push_element(L, c, array);
            else
                check_element(L, c, arg);
            lua_pop(L, 1);
        }
    }
    (void)pat;
}

static int l_pattern_pack(lua_State *L)
{
    pattern *pat = check_pattern(L, 1);
    size_t length = 0;
    const char *format = lua_tolstring(L, 2, &length);
    if (!format)
        format = "";
    lua_Integer size = check_record(L, pat, format, length, lua_tointeger(L, 3));
    char *record = lua_newuserdata(L, (size_t)size);
    memset(record, 0, (size_t)size);
    pack_values(L, pat, format, length, record, 0);
    pack_values(L, pat, format, length, record, 1);
    size_t capacity = 128;
    char *buffer = NULL;
    int status;
    for (;;) {
        buffer = realloc(buffer, capacity);
        if (!buffer) {
            pattern_close_arrays(pat, record);
            return luaL_error(L, "not enough memory");
        }
        byte_slice out = {buffer, (int32_t)capacity};
        status = pattern_pack(pat, record, &out);
        if (status >= 0) {
            capacity = (size_t)out.length;
            break;
        }
        if (status == PATTERN_PACK_UNENCODABLE || capacity >= (size_t)INT32_MAX / 2)
            break;
        capacity *= 2;
    }
    pattern_close_arrays(pat, record);
    if (status < 0) {
        free(buffer);
        return luaL_error(L, "pattern pack failed");
    }
    lua_pushlstring(L, buffer, capacity);
    free(buffer);
    return 1;
}

/* {pointer, length, anchor}: the anchor (the unpacked string, or the pointer
 * of the unpacked span) keeps the bytes the slice points into readable. */
static void push_slice_table(lua_State *L, const byte_slice *slice, int anchor)
{
    lua_createtable(L, 3, 0);
    lua_pushlightuserdata(L, slice->data);
    lua_rawseti(L, -2, 1);
    lua_pushinteger(L, slice->length);
    lua_rawseti(L, -2, 2);
    lua_pushvalue(L, anchor);
    lua_rawseti(L, -2, 3);
    track_slice(L, slice->data);
}

static void push_array(lua_State *L, char c, const value_array *array, int anchor)
{
    int32_t n = array ? array->count : 0;
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        const value_cell *cell = &array->cells[i];
        switch (c) {
        case 'B':
            lua_pushboolean(L, cell->integer.low != 0 || cell->integer.high != 0);
            break;
        case 'D':
            lua_pushinteger(L, whole(cell->integer.low, cell->integer.high));
            break;
        case 'I':
            lua_pushinteger(L, (int32_t)cell->integer.low);
            break;
        case 'R':
            lua_pushnumber(L, cell->real);
            break;
        case 'S':
            lua_pushlstring(L, cell->slice.data ? cell->slice.data : "",
                            cell->slice.data && cell->slice.length > 0 ? (size_t)cell->slice.length : 0);
            break;
        case 'M':
            push_slice_table(L, &cell->slice, anchor);
            break;
        case 'X': {
            char bytes[8];
            uint64_t v = (uint64_t)cell->integer.high << 32 | cell->integer.low;
            for (int k = 0; k < 8; ++k)
                bytes[k] = (char)(v >> (8 * k));
            lua_pushlstring(L, bytes, 8);
            break;
        }
        default:
            continue;
        }
        lua_rawseti(L, -2, i + 1);
    }
}

static int l_pattern_unpack(lua_State *L)
{
    pattern *pat = check_pattern(L, 1);
    size_t length = 0;
    const char *format = lua_tolstring(L, 2, &length);
    if (!format)
        format = "";
    lua_Integer size = check_record(L, pat, format, length, lua_tointeger(L, 3));
    byte_slice slice = {NULL, 0};
    if (lua_type(L, 4) == LUA_TSTRING) {
        size_t n;
        slice.data = (char *)lua_tolstring(L, 4, &n);
        luaL_argcheck(L, n <= INT32_MAX, 4, "too many bytes");
        slice.length = (int32_t)n;
    } else if (lua_isuserdata(L, 4)) {
        slice.data = lua_touserdata(L, 4);
        lua_Integer n = luaL_checkinteger(L, 5);
        check_span(L, slice.data, n, 5);
        luaL_argcheck(L, n <= INT32_MAX, 5, "invalid length");
        slice.length = (int32_t)n;
        lua_pushlightuserdata(L, slice.data);
        lua_replace(L, 4); /* the anchor of the slices unpacked from it */
    } else {
        return luaL_error(L, "Need a userdata");
    }
    const int anchor = 4;
    luaL_argcheck(L, length < 1000000, 2, "format too long");
    luaL_checkstack(L, (int)length + 8, "format too long");
    char *record = lua_newuserdata(L, (size_t)size);
    memset(record, 0, (size_t)size);
    if (pattern_unpack(pat, slice, record) != 0)
        return 0;
    int64_t offset = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = format[i];
        const char *slot = record + offset;
        offset += script_slot_size(c);
        switch (c) {
        case 'b': {
            int32_t v;
            memcpy(&v, slot, 4);
            lua_pushboolean(L, v != 0);
            break;
        }
        case 'i': {
            int32_t v;
            memcpy(&v, slot, 4);
            lua_pushinteger(L, v);
            break;
        }
        case 'd': {
            int64_t v;
            memcpy(&v, slot, 8);
            lua_pushinteger(L, v);
            break;
        }
        case 'r': {
            double v;
            memcpy(&v, slot, 8);
            lua_pushnumber(L, v);
            break;
        }
        case 's': {
            byte_slice s;
            memcpy(&s, slot, sizeof s);
            lua_pushlstring(L, s.data ? s.data : "", s.data && s.length > 0 ? (size_t)s.length : 0);
            break;
        }
        case 'm': {
            byte_slice s;
            memcpy(&s, slot, sizeof s);
            push_slice_table(L, &s, anchor);
            break;
        }
        default:
            if (is_lower(c)) {
                lua_pushnil(L); /* keeps one result per character */
            } else {
                value_array *array;
                memcpy(&array, slot, sizeof array);
                push_array(L, c, array, anchor);
            }
            break;
        }
    }
    pattern_close_arrays(pat, record);
    return (int)length;
}

/* ---- _decode ------------------------------------------------------------------------------------------ */

typedef struct decode_state {
    lua_State *L;
    int function; /* stack index of the decode function */
    int result;   /* result table */
    int ids;      /* field number -> repeated table */
    int raised;   /* an error object waits on top of the stack */
} decode_state;

static int decode_field(void *user, int type_code, const char *type_name, const value_cell *value, int32_t number,
                        const char *name)
{
    decode_state *ds = user;
    lua_State *L = ds->L;
    if (!name)
        return 0;
    if (!lua_checkstack(L, 8)) {
        lua_pushliteral(L, "stack overflow in _decode");
        ds->raised = 1;
        return 1;
    }
    switch (value ? type_code & ~CODE_REPEATED : CODE_INVALID) {
    case CODE_INTEGER:
    case CODE_FIXED32:
        lua_pushinteger(L, (int32_t)value->integer.low);
        break;
    case CODE_REAL:
        lua_pushnumber(L, value->real);
        break;
    case CODE_BOOLEAN:
        lua_pushboolean(L, value->integer.low != 0 || value->integer.high != 0);
        break;
    case CODE_ENUM:
        if (value->e.name)
            lua_pushstring(L, value->e.name);
        else
            lua_pushnil(L);
        break;
    case CODE_STRING:
    case CODE_BYTES:
        lua_pushlstring(L, value->slice.data, (size_t)value->slice.length);
        break;
    case CODE_MESSAGE:
        lua_pushvalue(L, ds->function);
        lua_pushstring(L, type_name);
        lua_pushlstring(L, value->slice.data, (size_t)value->slice.length);
        if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
            ds->raised = 1;
            return 1;
        }
        break;
    case CODE_FIXED64:
    case CODE_INT64:
    case CODE_UINT:
        lua_pushinteger(L, whole(value->integer.low, value->integer.high));
        break;
    default:
        luaL_where(L, 1);
        lua_pushfstring(L, "Unknown type %s", type_name ? type_name : "invalid");
        lua_concat(L, 2);
        ds->raised = 1;
        return 1;
    }
    /* Raw sets: a metamethod raising here would skip the decoder's cleanup. */
    if (!(type_code & CODE_REPEATED)) {
        lua_pushstring(L, name);
        lua_insert(L, -2);
        lua_rawset(L, ds->result);
        return 0;
    }
    if (lua_rawgeti(L, ds->ids, number) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, ds->ids, number);
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        lua_rawset(L, ds->result);
    }
    lua_insert(L, -2);
    lua_rawseti(L, -2, (lua_Integer)lua_rawlen(L, -2) + 1);
    lua_pop(L, 1);
    return 0;
}

static int l_decode(lua_State *L)
{
    proto_env *env = check_env(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    luaL_checktype(L, 3, LUA_TTABLE);
    const char *message = luaL_checkstring(L, 4);
    byte_slice slice;
    if (lua_type(L, 5) == LUA_TSTRING) {
        size_t n;
        slice.data = (char *)lua_tolstring(L, 5, &n);
        luaL_argcheck(L, n <= INT32_MAX, 5, "too many bytes");
        slice.length = (int32_t)n;
    } else {
        if (!lua_isuserdata(L, 5))
            return luaL_error(L, "userdata %d is nil", 5);
        slice.data = lua_touserdata(L, 5);
        lua_Integer n = luaL_checkinteger(L, 6);
        check_span(L, slice.data, n, 6);
        luaL_argcheck(L, n <= INT32_MAX, 6, "invalid length");
        slice.length = (int32_t)n;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_newtable(L);
    decode_state ds = {L, lua_gettop(L) - 2, lua_gettop(L) - 1, lua_gettop(L), 0};
    /* The callbacks may collect the environment's last registry: its deletion
     * waits until this decode no longer reads through it. */
    set_decode_pins(L, env, decode_pins(L, env) + 1);
    int r = wire_decode(env, message, slice, decode_field, &ds);
    lua_Integer pins = decode_pins(L, env) - 1;
    set_decode_pins(L, env, pins);
    if (pins == 0 && live_get(L, &live_envs_key, env) == LUA_TBOOLEAN) {
        lua_pop(L, 1);
        release_env(L, env);
    } else {
        lua_pop(L, 1);
    }
    if (ds.raised)
        return lua_error(L);
    lua_pushboolean(L, r >= 0);
    return 1;
}

/* ---- gc_registry ---------------------------------------------------------------------------------------- */

typedef struct gc_registry {
    proto_env *env;
    int32_t pattern_count;
    int32_t pattern_capacity;
    pattern **patterns;
    int32_t reader_count;
    int32_t reader_capacity;
    rmessage **readers;
} gc_registry;

/* Whether live[kind][p] names this registry as the one to delete p. */
static int owned_by(lua_State *L, const char *key, void *p, gc_registry *registry)
{
    int owned = live_get(L, key, p) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == registry;
    lua_pop(L, 1);
    return owned;
}

static int registry_gc(lua_State *L)
{
    /* The finaliser is reachable from scripts through the metatable: only a
     * registry's own userdata is accepted. */
    gc_registry *registry = lua_touserdata(L, 1);
    if (!registry || lua_type(L, 1) != LUA_TUSERDATA || lua_rawlen(L, 1) != sizeof *registry)
        return 0;
    int ours = 0;
    if (lua_getmetatable(L, 1)) {
        lua_getfield(L, -1, "__gc");
        ours = lua_tocfunction(L, -1) == registry_gc;
        lua_pop(L, 2);
    }
    if (!ours)
        return 0;
    for (int32_t i = 0; i < registry->pattern_count; ++i) {
        pattern *pat = registry->patterns[i];
        if (owned_by(L, &live_patterns_key, pat, registry))
            release(L, &live_patterns_key, pat);
    }
    for (int32_t i = 0; i < registry->reader_count; ++i) {
        rmessage *reader = registry->readers[i];
        if (owned_by(L, &live_readers_key, reader, registry))
            release(L, &live_readers_key, reader);
    }
    free(registry->patterns);
    free(registry->readers);
    registry->patterns = NULL;
    registry->readers = NULL;
    registry->pattern_count = registry->reader_count = 0;
    if (registry->env) {
        /* An environment shared by several registries goes with the last. */
        if (live_get(L, &live_envs_key, registry->env) == LUA_TNUMBER) {
            lua_Integer users = lua_tointeger(L, -1) - 1;
            lua_pop(L, 1);
            if (users > 0) {
                lua_pushinteger(L, users);
                live_set(L, &live_envs_key, registry->env);
            } else {
                env_unused(L, registry->env);
            }
        } else {
            lua_pop(L, 1);
        }
        registry->env = NULL;
    }
    return 0;
}

static int l_gc(lua_State *L)
{
    proto_env *env = lua_touserdata(L, 1);
    lua_settop(L, 1);
    gc_registry *registry = lua_newuserdata(L, sizeof *registry);
    memset(registry, 0, sizeof *registry);
    registry->patterns = malloc(4 * sizeof *registry->patterns);
    registry->readers = malloc(4 * sizeof *registry->readers);
    if (!registry->patterns || !registry->readers) {
        free(registry->patterns);
        free(registry->readers);
        return luaL_error(L, "not enough memory");
    }
    registry->pattern_capacity = registry->reader_capacity = 4;
    lua_newtable(L);
    lua_pushcfunction(L, registry_gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    if (env && live_get(L, &live_envs_key, env) == LUA_TNUMBER) {
        lua_Integer users = lua_tointeger(L, -1);
        lua_pop(L, 1);
        lua_pushinteger(L, users + 1);
        live_set(L, &live_envs_key, env);
        registry->env = env;
    } else if (env) {
        lua_pop(L, 1);
    }
    return 1;
}

static gc_registry *check_registry(lua_State *L, int index)
{
    gc_registry *registry = lua_touserdata(L, index);
    int ours = 0;
    if (registry && lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index)) {
        lua_getfield(L, -1, "__gc");
        ours = lua_tocfunction(L, -1) == registry_gc;
        lua_pop(L, 2);
    }
    if (!ours)
        luaL_argerror(L, index, "gc registry expected");
    return registry;
}

static int append(void ***list, int32_t *count, int32_t *capacity, void *p)
{
    if (*count == *capacity) {
        void **grown = realloc(*list, (size_t)*capacity * 2 * sizeof(void *));
        if (!grown)
            return 0;
        *list = grown;
        *capacity *= 2;
    }
    (*list)[(*count)++] = p;
    return 1;
}

/* Hands a live handle to the registry; anything else (a nested reader, a
 * deleted handle) is not the registry's to delete and is ignored. */
static int add_to_registry(lua_State *L, const char *key, void ***list, int32_t *count, int32_t *capacity,
                           gc_registry *registry, void *p)
{
    if (!*list || !is_top_level(L, key, p))
        return 0;
    if (!append(list, count, capacity, p))
        return luaL_error(L, "not enough memory");
    lua_pushlightuserdata(L, registry);
    live_set(L, key, p);
    return 0;
}

static int l_add_pattern(lua_State *L)
{
    gc_registry *registry = check_registry(L, 1);
    return add_to_registry(L, &live_patterns_key, (void ***)&registry->patterns, &registry->pattern_count,
                           &registry->pattern_capacity, registry, lua_touserdata(L, 2));
}

static int l_add_rmessage(lua_State *L)
{
    gc_registry *registry = check_registry(L, 1);
    return add_to_registry(L, &live_readers_key, (void ***)&registry->readers, &registry->reader_count,
                           &registry->reader_capacity, registry, lua_touserdata(L, 2));
}

/* ---- opener --------------------------------------------------------------------------------------------------- */

int luaopen_protobuf_c(lua_State *L)
{
    static const luaL_Reg functions[] = {
        {"_env_new", l_env_new},
        {"_env_register", l_env_register},
        {"_env_type", l_env_type},
        {"_env_enum_id", l_env_enum_id},
        {"_last_error", l_last_error},
        {"_rmessage_new", l_rmessage_new},
        {"_rmessage_delete", l_rmessage_delete},
        {"_rmessage_int", l_rmessage_int},
        {"_rmessage_real", l_rmessage_real},
        {"_rmessage_string", l_rmessage_string},
        {"_rmessage_message", l_rmessage_message},
        {"_rmessage_size", l_rmessage_size},
        {"_wmessage_new", l_wmessage_new},
        {"_wmessage_delete", l_wmessage_delete},
        {"_wmessage_real", l_wmessage_real},
        {"_wmessage_string", l_wmessage_string},
        {"_wmessage_message", l_wmessage_message},
        {"_wmessage_int", l_wmessage_int},
        {"_wmessage_buffer", l_wmessage_buffer},
        {"_wmessage_buffer_string", l_wmessage_buffer_string},
        {"_pattern_new", l_pattern_new},
        {"_pattern_delete", l_pattern_delete},
        {"_pattern_size", l_pattern_size},
        {"_pattern_unpack", l_pattern_unpack},
        {"_pattern_pack", l_pattern_pack},
        {"_decode", l_decode},
        {"_gc", l_gc},
        {"_add_pattern", l_add_pattern},
        {"_add_rmessage", l_add_rmessage},
        {NULL, NULL},
    };
    luaL_checkversion(L);
    luaL_checkversion(L);
    lua_createtable(L, 0, (int)(sizeof functions / sizeof functions[0]) - 1);
    luaL_setfuncs(L, functions, 0);
    return 1;
}

int register_protobuf_module(lua_State *L)
{
    luaL_requiref(L, "protobuf.c", luaopen_protobuf_c, 1);
    lua_pop(L, 1);
    return 0;
}
