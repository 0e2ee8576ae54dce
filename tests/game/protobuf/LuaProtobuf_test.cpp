/*
 * Drives the protobuf module through its script interface: each test builds a fresh script state
 * and runs a chunk whose assert calls are the checks, with C++ looking only at stack depth and
 * allocation counts. Most chunks make an environment, register SET in it, and then create readers,
 * writers, patterns or decodes by message name. Handing the environment to pb._gc comes last,
 * because what was made from it stops working once that registry is finalised. Failures appear as
 * a raised error, an empty result list or false, often with a text that pb._last_error gives out
 * once.
 */
#include "game/protobuf/LuaProtobuf.h"
#include "game/protobuf/LuaScript.h"
#include "game/protobuf/ProtoPeer.h"
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace {

using protobuf_test::LuaScript;

// The exact count makes this a check on the module's whole surface: adding or dropping a script
// function fails here until 29 is changed. The last assert compares identity, so pb must be the
// very table that require would return.
TEST(LuaProtobuf, OpensAsATableOf29Functions) {
    LuaScript lua;
    lua.run(R"(
        local n = 0
        for name, f in pairs(pb) do
            assert(type(f) == "function", name)
            n = n + 1
        end
        assert(n == 29, n)
        assert(package.loaded["protobuf.c"] == pb)
    )");
}

// Registering from C++ must return 0, leave the stack depth unchanged and publish the module under
// a global name. The dot in that name rules out a plain identifier, hence the _G lookup.
TEST(LuaProtobuf, RegisteredForTheMainState) {
    LuaScript lua;
    const int top = lua_gettop(lua.L);
    EXPECT_EQ(0, register_protobuf_module(lua.L));
    EXPECT_EQ(top, lua_gettop(lua.L));
    lua.run(R"(
        local m = _G["protobuf.c"]
        assert(type(m) == "table" and type(m._env_new) == "function")
        assert(require("protobuf.c") == m)
    )");
}

// Without a field, or with nil for it, _env_type tells whether the message exists. With a field it
// returns a type code, 0 if the field is unknown, and for enum and message fields the type name as
// well. The repeated fields here have 0x80 set in their code (0x81, 0x86), the singular color
// gives plain 4.
TEST(LuaProtobuf, EnvironmentQueries) {
    LuaScript lua;
    // An unknown enum name yields no value at all, which select tells apart from nil. The bytes
    // \10\5ab announce five bytes and supply two, so that set cannot be parsed, while DERIVED_ONLY
    // parses but lacks a dependency. Both raise the same error and differ only in _last_error,
    // which is cleared by reading it.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        assert(pb._env_type(env, "test.Lists") == true)
        assert(pb._env_type(env, "test.Lists", nil) == true)
        assert(pb._env_type(env, "test.Nope") == false)
        assert(pb._env_type(env, "test.Lists", "r_i32") == 0x81)
        assert(pb._env_type(env, "test.Lists", "nope") == 0)
        local code, name = pb._env_type(env, "test.Scalars", "color")
        assert(code == 4 and name == "test.Color", code)
        code, name = pb._env_type(env, "test.Lists", "r_inner")
        assert(code == 0x86 and name == "test.Inner")
        assert(pb._env_enum_id(env, "test.Color", "NEGATIVE") == -3)
        assert(select("#", pb._env_enum_id(env, "test.Color", "PURPLE")) == 0)
        assert(pb._last_error(env) == "")

        local ok, err = pcall(pb._env_register, env, "\10\5ab")
        assert(not ok and err:find("register fail", 1, true), err)
        assert(pb._last_error(env) == "register open google.protobuf.FileDescriptorSet fail")
        ok, err = pcall(pb._env_register, env, DERIVED_ONLY)
        assert(not ok and err:find("register fail", 1, true))
        assert(pb._last_error(env) == "register dependency error")
        assert(pb._last_error(env) == "")
        ok, err = pcall(pb._env_type, nil, "x")
        assert(not ok and err:find("userdata 1 is nil", 1, true), err)
        pb._gc(env)
    )");
}

// Readers index repeated fields from 0, unlike script tables. An unknown field does not raise: it
// reads as an empty string, size 0 or no reader, and the error comes only when that absent reader
// is used.
TEST(LuaProtobuf, ReaderFunctions) {
    LuaScript lua;
    lua.setGlobal("LISTS", protobuf_test::encode(
                               "test_messages.proto", "test.Lists",
                               "r_i32: 1 r_i32: 2 r_s: 'first' r_s: 'second' r_inner { id: 7 } p_color: [BLUE]"));
    // The u64 value is 2^64 - 1; script integers are signed, so the same 64 bits read back as -1.
    // def_i32 is not set here, so the -5 read from it has to be the field's default.
    lua.setGlobal("SCALARS",
                  protobuf_test::encode("test_messages.proto", "test.Scalars",
                                        "u64: 18446744073709551615 d: 2.5 s: 'text' color: GREEN inner { id: 3 }"));
    // In the last part the reader is built from the writer's pointer and length but read after the
    // writer is deleted, so 12 comes back only if the bytes were copied at creation.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local r = pb._rmessage_new(env, "test.Lists", LISTS)
        assert(pb._rmessage_size(r, "r_i32") == 2)
        assert(pb._rmessage_int(r, "r_i32", 1) == 2)
        assert(pb._rmessage_string(r, "r_s") == "first", "a nil index reads element 0")
        assert(pb._rmessage_string(r, "r_s", 1) == "second")
        assert(pb._rmessage_string(r, "p_color", 0) == "BLUE")
        assert(pb._rmessage_int(r, "p_color", 0) == 2)
        assert(pb._rmessage_string(r, "nope") == "")
        assert(pb._rmessage_size(r, "nope") == 0)
        local inner = pb._rmessage_message(r, "r_inner", 0)
        assert(pb._rmessage_int(inner, "id", 0) == 7)
        local ok, err = pcall(pb._rmessage_int, pb._rmessage_message(r, "nope"), "id", 0)
        assert(not ok and err:find("userdata 1 is nil", 1, true), err)

        local s = pb._rmessage_new(env, "test.Scalars", SCALARS)
        assert(pb._rmessage_int(s, "u64", 0) == -1)
        assert(pb._rmessage_real(s, "d", 0) == 2.5)
        assert(math.type(pb._rmessage_real(s, "d", 0)) == "float")
        assert(pb._rmessage_string(s, "s") == "text")
        assert(pb._rmessage_string(s, "color") == "GREEN")
        assert(pb._rmessage_int(pb._rmessage_message(s, "inner"), "id", 0) == 3)
        assert(pb._rmessage_int(s, "def_i32", 0) == -5)

        assert(select("#", pb._rmessage_new(env, "test.Nope", "")) == 0)
        assert(pb._last_error(env) == "Proto not found")
        assert(select("#", pb._rmessage_new(env, "test.Lists", "\10\9")) == 0)
        assert(pb._last_error(env) == "rmessage decode context error")

        -- Bytes given as a pointer and a length.
        local w = pb._wmessage_new(env, "test.Inner")
        pb._wmessage_int(w, "id", 12)
        local p, n = pb._wmessage_buffer(w)
        local fromPointer = pb._rmessage_new(env, "test.Inner", p, n)
        pb._wmessage_delete(w)
        assert(pb._rmessage_int(fromPointer, "id", 0) == 12, "the reader keeps its own copy")
        for _, x in ipairs({r, s, fromPointer}) do pb._rmessage_delete(x) end
        pb._gc(env)
    )");
}

// The helper sends a value through a writer, its bytes and a reader, so each assert covers the
// conversion and the way back. Fractions are cut toward zero (-2.9 gives -2), and NaN or a
// non-numeric string gives 0. 2^63 fits the unsigned field but returns as math.mininteger, because
// the reader hands out the bits as a signed integer.
TEST(LuaProtobuf, WriterFunctions) {
    LuaScript lua;
    // The expected bytes follow from the tags, field number times 8 plus wire type: 9 is field 1
    // as a 64-bit value, 74 is field 9 with a length, 112 is field 14 holding BLUE as 2. The inner
    // tag is 19 * 8 + 2 = 154, which needs the two bytes \154\1. Deleting sub early must not lose
    // its id, and the refused PURPLE must leave no bytes behind.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local function written(message, field, value)
            local w = pb._wmessage_new(env, message)
            pb._wmessage_int(w, field, value)
            local r = pb._rmessage_new(env, message, pb._wmessage_buffer_string(w))
            local v = pb._rmessage_int(r, field, 0)
            pb._rmessage_delete(r)
            pb._wmessage_delete(w)
            return v
        end
        assert(written("test.Scalars", "i32", 2.9) == 2)
        assert(written("test.Scalars", "i32", -2.9) == -2)
        assert(written("test.Scalars", "i64", math.mininteger) == math.mininteger)
        assert(written("test.Scalars", "u64", 2^63) == math.mininteger)
        -- Out-of-range floats saturate instead of converting undefinedly.
        assert(written("test.Scalars", "u64", 1e300) == -1, "all 64 bits set")
        assert(written("test.Scalars", "i64", -1e300) == math.mininteger)
        -- Signed fields saturate at their own ends, not at the unsigned ones.
        assert(written("test.Scalars", "i64", 1e30) == math.maxinteger)
        assert(written("test.Scalars", "sfx64", 2^63) == math.maxinteger)
        assert(written("test.Scalars", "s64", 1e30) == math.maxinteger)
        assert(written("test.Scalars", "i32", 1e30) == 2147483647)
        assert(written("test.Scalars", "s32", -1e30) == -2147483648)
        assert(written("test.Scalars", "i64", 0/0) == 0)
        assert(written("test.Scalars", "i32", "x") == 0)

        local w = pb._wmessage_new(env, "test.Scalars")
        pb._wmessage_real(w, "d", 0.125)
        pb._wmessage_string(w, "s", "hello")
        pb._wmessage_string(w, "color", "BLUE")
        local sub = pb._wmessage_message(w, "inner")
        pb._wmessage_int(sub, "id", 4)
        pb._wmessage_delete(sub) -- a sub-writer is its parent's: not deleted alone
        local ok, err = pcall(pb._wmessage_string, w, "color", "PURPLE")
        assert(not ok and err:find("Write string error : PURPLE", 1, true), err)
        assert(pb._last_error(env) == "wmessage_string invalid enum")
        local bytes = pb._wmessage_buffer_string(w)
        assert(bytes == "\9" .. string.pack("<d", 0.125) .. "\74\5hello\112\2\154\1\2\8\4", #bytes)
        pb._wmessage_delete(w)
        pb._wmessage_delete(w)

        local none = pb._wmessage_new(env, "test.Nope")
        ok, err = pcall(pb._wmessage_int, none, "i32", 1)
        assert(not ok and err:find("userdata 1 is nil", 1, true))
        pb._gc(env)
    )");
}

TEST(LuaProtobuf, DecodeIntoTables) {
    LuaScript lua;
    // The doubled backslash leaves \000 for the text format to turn into a zero byte, so r_by
    // shows that bytes are not cut at the first zero.
    lua.setGlobal("LISTS", protobuf_test::encode("test_messages.proto", "test.Lists",
                                                 "r_i32: -1 r_i32: 2 r_inner { id: 7 label: 'a' } r_inner { id: 8 } "
                                                 "p_d: [0.5, 1.5] r_u64: 18446744073709551615 r_by: '\\000x'"));
    // \40 is the tag 5 * 8 + 0, so the same four bytes are two list elements in test.Lists but one
    // integer written twice in test.Scalars, where the last value wins. \154\1\0 is an inner
    // message of length 0: even an empty one reaches the callback, whose error must come out
    // through _decode.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local function decode(message, bytes)
            local t = {}
            local ok = pb._decode(env, decode, t, message, bytes)
            return t, ok
        end
        local t, ok = decode("test.Lists", LISTS)
        assert(ok)
        assert(#t.r_i32 == 2 and t.r_i32[1] == -1 and t.r_i32[2] == 2)
        assert(t.r_inner[1].id == 7 and t.r_inner[1].label == "a" and t.r_inner[2].id == 8)
        assert(t.p_d[2] == 1.5)
        assert(t.r_u64[1] == -1)
        assert(t.r_by[1] == "\0x")

        -- Field 5 twice: repeated (p_color, lone elements) or singular (i32).
        t = decode("test.Lists", "\40\1\40\2")
        assert(#t.p_color == 2 and t.p_color[1] == "GREEN" and t.p_color[2] == "BLUE")
        t = decode("test.Scalars", "\40\1\40\2")
        assert(t.i32 == 2)
        t = decode("test.Scalars", "\112\9")
        assert(t.color == nil, "an id without a name decodes to nil")

        t, ok = decode("test.Empty", "")
        assert(ok and next(t) == nil)
        t, ok = decode("test.Empty", "\8\1")
        assert(ok and next(t) == nil, "unknown fields are skipped")
        t, ok = decode("test.Lists", "\10\9")
        assert(ok == false)
        t, ok = decode("test.Nope", "")
        assert(ok == false and pb._last_error(env) == "Proto not found")

        local e = select(2, pcall(decode, "test.WithGroup", "\10\0"))
        assert(e:find("Unknown type invalid", 1, true), e)
        -- An error raised by the decode function comes through.
        local ok2, e2 = pcall(pb._decode, env, function() error("boom") end, {}, "test.Scalars", "\154\1\0")
        assert(not ok2 and e2:find("boom", 1, true), e2)

        local w = pb._wmessage_new(env, "test.Inner")
        pb._wmessage_int(w, "id", 5)
        local p, n = pb._wmessage_buffer(w)
        local r = {}
        assert(pb._decode(env, decode, r, "test.Inner", p, n))
        assert(r.id == 5)
        pb._wmessage_delete(w)
        pb._gc(env)
    )");
}

// The pattern fixes the fields and how a record stores them; the format passed to pack and unpack
// gives the script type of each slot in the same order. In irsmdb, i goes with i32 %d, r with d
// %F, s with s %s, m with inner %s, d with s64 %D and b with b %d. An array slot takes 64 bytes,
// so six of them need 6 * 64.
TEST(LuaProtobuf, PatternsPackAndUnpack) {
    LuaScript lua;
    // An unpacked m is a table of pointer and length, so m[2] is 2 for the bytes \8\3, whereas s
    // comes back as a string. X returns each array integer as eight raw little-endian bytes.
    // Truncated input such as \74\9 unpacks to no value, but a wrong format letter, argument type
    // or field name raises.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        assert(pb._pattern_size("bidrms") == 56)
        assert(pb._pattern_size("S") == 64)
        assert(pb._pattern_size("") == 0)

        local p = pb._pattern_new(env, "test.Scalars", "@i32 %d d %F s %s inner %s s64 %D b %d")
        local size = pb._pattern_size("irsmdb")
        local bytes = pb._pattern_pack(p, "irsmdb", size, -7, 1.5, "str", "\8\3", -9, true)
        local t = {}
        local function dec(name, b) local x = {} pb._decode(env, dec, x, name, b) return x end
        assert(pb._decode(env, dec, t, "test.Scalars", bytes))
        assert(t.i32 == -7 and t.d == 1.5 and t.s == "str" and t.inner.id == 3 and t.s64 == -9 and t.b == true)
        local i, r, s, m, d, b = pb._pattern_unpack(p, "irsmdb", size, bytes)
        assert(i == -7 and r == 1.5 and s == "str" and d == -9 and b == true)
        assert(type(m) == "table" and type(m[1]) == "userdata" and m[2] == 2)
        assert(select("#", pb._pattern_unpack(p, "irsmdb", size, "\74\9")) == 0)

        local a = pb._pattern_new(env, "test.Lists", "@r_i32 %a r_s %a p_d %a r_u64 %a p_b %a r_by %a")
        local fmt = "ISRDBM"
        bytes = pb._pattern_pack(a, fmt, 6 * 64, {1, -2}, {"x", "yz"}, {0.5}, {-1, 7}, {true, false}, {"\0q"})
        local I, S, R, D, B, M = pb._pattern_unpack(a, fmt, 6 * 64, bytes)
        assert(#I == 2 and I[2] == -2)
        assert(#S == 2 and S[2] == "yz")
        assert(R[1] == 0.5 and D[1] == -1 and D[2] == 7)
        assert(B[1] == true and B[2] == false)
        assert(type(M[1][1]) == "userdata" and M[1][2] == 2)
        local X = select(1, pb._pattern_unpack(a, "XSRDBM", 6 * 64, bytes))
        assert(X[2] == string.pack("<i8", -2))

        local ok, err = pcall(pb._pattern_pack, p, "x", 64)
        assert(not ok and err:find("unknown format x", 1, true), err)
        ok, err = pcall(pb._pattern_pack, a, "I", 6 * 64, 5)
        assert(not ok and err:find("need table for array type", 1, true), err)
        ok, err = pcall(pb._pattern_new, env, "test.Scalars", "@nope %d")
        assert(not ok and err:find("create patten test.Scalars (@nope %d) failed", 1, true), err)
        assert(pb._last_error(env) == "Pattern @new query none exist field")
        ok, err = pcall(pb._pattern_unpack, p, "irsmdb", size, 5)
        assert(not ok and err:find("Need a userdata", 1, true), err)
        pb._pattern_delete(p)
        pb._pattern_delete(a)
        pb._gc(env)
    )");
}

// Format and pattern describe the same record memory, so they must agree on its extent and on the
// kind of each slot. For p the pattern needs 20 bytes: 8 and -1 are too small, and the third slot
// of isi starts where those 20 end.
TEST(LuaProtobuf, RecordsThatDoNotFitThePatternAreRefused) {
    LuaScript lua;
    // Both directions are tried for each case, and unpack gets empty bytes so that the refusal has
    // to come from the layout and not from the input. The size is only a minimum, as the call with
    // 100 shows.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local p = pb._pattern_new(env, "test.Scalars", "@i32 %d s %s")
        local a = pb._pattern_new(env, "test.Lists", "@r_i32 %a")
        local cases = {
            {p, "is", 8},      -- record smaller than the pattern's 20 bytes
            {p, "is", -1},
            {p, "isi", 20},    -- format reaches past the record
            {p, "ii", 20},     -- a number over the slice slot
            {p, "si", 20},     -- a slice where the pattern keeps a number
            {a, "i", 64},      -- a number over the array slot
            {a, "S", 64},      -- strings read from a number array
            {p, "S", 64},      -- an array where the pattern keeps numbers
        }
        for k, c in ipairs(cases) do
            local ok, err = pcall(pb._pattern_unpack, c[1], c[2], c[3], "")
            assert(not ok and err:find("pattern record refused", 1, true), k .. ": " .. tostring(err))
            ok, err = pcall(pb._pattern_pack, c[1], c[2], c[3], 1, "x")
            assert(not ok and err:find("pattern record refused", 1, true), k .. ": " .. tostring(err))
        end
        -- A larger record than needed is fine.
        assert(pb._pattern_pack(p, "is", 100, 3, "z") == "\40\3\74\1z")
        pb._pattern_delete(p)
        pb._pattern_delete(a)
        pb._gc(env)
    )");
}

// Covers the overlap between deleting by hand and leaving it to a registry: r is registered twice
// and deleted twice, p is registered and then deleted, kept and r2 are left to the registry. A
// nested reader belongs to its parent, so deleting it releases nothing and its id still reads 1.
TEST(LuaProtobuf, HandlesAreReleasedOnce) {
    // Read before the script state exists and compared after its scope ends, so what closing
    // releases is included. A leak leaves the count higher, a double release lower.
    const int32_t before = allocation_count;
    {
        LuaScript lua;
        // Once gc is dropped, second alone keeps env alive, and the global KEEP holds it until the
        // state closes. Calling the finaliser by hand must do nothing for a plain table or a file,
        // and its second call on early must not release env2 again. The script deletes p2 itself
        // because early no longer takes it over.
        lua.run(R"(
            local env = pb._env_new()
            pb._env_register(env, SET)
            local gc = pb._gc(env)
            local r = pb._rmessage_new(env, "test.Lists", "\34\2\8\1")
            pb._add_rmessage(gc, r)
            pb._add_rmessage(gc, r)
            pb._add_rmessage(gc, pb._rmessage_message(r, "r_inner", 0)) -- nested: ignored
            pb._rmessage_delete(pb._rmessage_message(r, "r_inner", 0))  -- nested: no-op
            assert(pb._rmessage_int(pb._rmessage_message(r, "r_inner", 0), "id", 0) == 1)
            pb._rmessage_delete(r)
            pb._rmessage_delete(r)
            local p = pb._pattern_new(env, "test.Inner", "@id %d")
            pb._add_pattern(gc, p)
            pb._pattern_delete(p)
            local kept = pb._pattern_new(env, "test.Inner", "@id %d")
            pb._add_pattern(gc, kept)
            local r2 = pb._rmessage_new(env, "test.Inner", "")
            pb._add_rmessage(gc, r2)
            local ok, err = pcall(pb._add_rmessage, {}, r2)
            assert(not ok and err:find("gc registry expected", 1, true), err)

            -- A second registry for the same environment keeps it alive.
            local second = pb._gc(env)
            gc = nil
            collectgarbage()
            collectgarbage()
            assert(pb._env_type(env, "test.Inner") == true)
            KEEP = second

            -- The finaliser is reachable through the metatable.
            local finalise = getmetatable(second).__gc
            finalise({})
            finalise(io.stdout)
            local env2 = pb._env_new()
            local early = pb._gc(env2)
            finalise(early)
            finalise(early)
            local p2 = pb._pattern_new(env, "test.Inner", "@id %d")
            pb._add_pattern(early, p2) -- a finalised registry takes nothing
            pb._pattern_delete(p2)
        )");
    }
    EXPECT_EQ(before, allocation_count) << "closing the state released everything exactly once";
}

// A handle that was deleted, that belongs to a deleted parent, or that is of
// another kind (or no handle of this module at all) raises instead of reaching
// freed or foreign memory.
TEST(LuaProtobuf, StaleAndForeignHandlesAreRefused) {
    // The handles nested and sub each work once before their parents are deleted, so the later
    // refusals are due to the deletion. At the end the result of _gc is not kept, so the
    // collections finalise the registry and with it everything made from env.
    LuaScript lua;
    // The helper compares the whole error text, so another failure cannot pass for the expected
    // one. The wrong-kind calls use live handles, which means the kind has to be checked and not
    // just whether the handle still exists.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local r = pb._rmessage_new(env, "test.Lists", "\34\2\8\1")
        local nested = pb._rmessage_message(r, "r_inner", 0)
        local w = pb._wmessage_new(env, "test.Scalars")
        local sub = pb._wmessage_message(w, "inner")
        local p = pb._pattern_new(env, "test.Inner", "@id %d")
        local bytes = pb._wmessage_buffer(w)
        assert(pb._rmessage_int(nested, "id", 0) == 1)
        pb._wmessage_int(sub, "id", 2)

        local function refused(what, expected, f, ...)
            local ok, err = pcall(f, ...)
            assert(not ok and err == expected, what .. ": " .. tostring(err))
        end
        -- Of the wrong kind.
        refused("environment as a writer", "userdata 1 is nil", pb._wmessage_int, env, "i32", 1)
        refused("file as a reader", "userdata 1 is nil", pb._rmessage_int, io.stdout, "id", 0)
        refused("writer as an environment", "userdata 1 is nil", pb._wmessage_new, w, "test.Inner")
        refused("reader as a pattern", "userdata 1 is nil", pb._pattern_pack, r, "d", 8, 1)
        refused("pattern as a reader", "userdata 1 is nil", pb._rmessage_size, p, "id")
        refused("buffer as a writer", "userdata 1 is nil", pb._wmessage_buffer, bytes)
        refused("reader as an environment", "userdata 1 is nil", pb._decode, r, print, {}, "test.Inner", "")

        -- Deleted, directly or through the parent.
        pb._rmessage_delete(r)
        pb._wmessage_delete(w)
        pb._pattern_delete(p)
        refused("deleted reader", "userdata 1 is nil", pb._rmessage_int, r, "id", 0)
        refused("reader of a deleted parent", "userdata 1 is nil", pb._rmessage_int, nested, "id", 0)
        refused("nested reader's message", "userdata 1 is nil", pb._rmessage_message, nested, "r_inner", 0)
        refused("deleted writer", "userdata 1 is nil", pb._wmessage_string, w, "s", "x")
        refused("writer of a deleted parent", "userdata 1 is nil", pb._wmessage_int, sub, "id", 3)
        refused("deleted pattern", "userdata 1 is nil", pb._pattern_unpack, p, "d", 8, "")
        -- Deleting again stays harmless.
        pb._rmessage_delete(r)
        pb._wmessage_delete(w)
        pb._pattern_delete(p)

        -- Everything made from an environment goes with it.
        local r2 = pb._rmessage_new(env, "test.Inner", "")
        local empty = pb._rmessage_message(pb._rmessage_new(env, "test.Scalars", ""), "inner", 0)
        pb._gc(env)
        collectgarbage()
        collectgarbage()
        refused("deleted environment", "userdata 1 is nil", pb._env_type, env, "test.Inner")
        refused("reader of a deleted environment", "userdata 1 is nil", pb._rmessage_int, r2, "id", 0)
        refused("empty reader of a deleted environment", "userdata 1 is nil", pb._rmessage_int, empty, "id", 0)
    )");
}

// Bytes given as a pointer and a length are read only from buffers this module
// handed out, and only within their size.
TEST(LuaProtobuf, PointersAndLengthsStayWithinHandedOutBuffers) {
    LuaScript lua;
    // An id of 5 encodes as the two bytes \8\5, so n + 1 already reaches past the buffer, while
    // length 0 stays inside. env and p are userdata as well, so the type alone is not enough: the
    // address must belong to a live buffer. Deleting w ends that, although ptr still holds the
    // address.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local w = pb._wmessage_new(env, "test.Inner")
        pb._wmessage_int(w, "id", 5)
        local ptr, n = pb._wmessage_buffer(w)
        local p = pb._pattern_new(env, "test.Inner", "@id %d")

        local r = pb._rmessage_new(env, "test.Inner", ptr, n)
        assert(pb._rmessage_int(r, "id", 0) == 5)
        assert(pb._rmessage_new(env, "test.Inner", ptr, 0), "a shorter read is fine")
        assert(pb._decode(env, print, {}, "test.Inner", ptr, n))
        assert(select(1, pb._pattern_unpack(p, "i", 8, ptr, n)) == 5)

        local function refused(what, f, ...)
            local ok, err = pcall(f, ...)
            assert(not ok and err:find("buffer not handed out by this module", 1, true), what .. ": " .. tostring(err))
        end
        refused("reader past the end", pb._rmessage_new, env, "test.Inner", ptr, n + 1)
        refused("reader of a huge length", pb._rmessage_new, env, "test.Inner", ptr, 1 << 30)
        refused("decode past the end", pb._decode, env, print, {}, "test.Inner", ptr, n + 1)
        refused("unpack past the end", pb._pattern_unpack, p, "i", 8, ptr, n + 64)
        refused("reader of any pointer", pb._rmessage_new, env, "test.Inner", env, 4)
        refused("decode of any pointer", pb._decode, env, print, {}, "test.Inner", p, 4)
        refused("slice of any pointer", pb._pattern_pack, pb._pattern_new(env, "test.Scalars", "@inner %s"),
                "m", 16, {env, 4})
        refused("slice past the end", pb._pattern_pack, pb._pattern_new(env, "test.Scalars", "@inner %s"),
                "m", 16, {ptr, n + 1})
        pb._wmessage_delete(w)
        refused("reader of a deleted writer's buffer", pb._rmessage_new, env, "test.Inner", ptr, n)
        pb._gc(env)
    )");
}

// Unpacked sub-message slices point into the unpacked bytes; they stay usable
// as long as their table lives, even when the bytes were a script string.
TEST(LuaProtobuf, UnpackedSlicesKeepTheirBytes) {
    LuaScript lua;
    // In the input, \154\1 is the tag of inner, \2 its length and \8\9 the nested id 9, so the
    // slice covers the last two bytes. p and n copy the slice's contents but not its table; the
    // table is what keeps the bytes alive, so the same pointer must be refused after it is
    // collected.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local outer = pb._pattern_new(env, "test.Scalars", "@inner %s")
        local inner = pb._pattern_new(env, "test.Inner", "@id %d")
        -- Made at run time, so only the slice keeps the bytes alive.
        local slice = pb._pattern_unpack(outer, "m", 16, table.concat({"\154\1", "\2\8\9"}))
        collectgarbage()
        collectgarbage()
        assert(slice[2] == 2)
        assert(select(1, pb._pattern_unpack(inner, "i", 8, slice[1], slice[2])) == 9)
        assert(pb._pattern_pack(outer, "m", 16, slice) == "\154\1\2\8\9")

        -- A bare pointer outlives nothing: once the slice is gone it is refused.
        local p, n = slice[1], slice[2]
        slice = nil
        collectgarbage()
        collectgarbage()
        local ok, err = pcall(pb._pattern_unpack, inner, "i", 8, p, n)
        assert(not ok and err:find("buffer not handed out by this module", 1, true), err)
        pb._gc(env)
    )");
}

// A registry collected by a decode callback must not free the environment the
// decode is still reading through.
TEST(LuaProtobuf, TheEnvironmentOutlivesARegistryCollectedDuringDecode) {
    LuaScript lua;
    // With two r_inner entries the first callback drops the registry while there is still input
    // left, so the decode has to go on using the environment afterwards.
    lua.setGlobal("LISTS", protobuf_test::encode("test_messages.proto", "test.Lists",
                                                 "r_inner { id: 7 } r_inner { id: 8 } r_i32: 3"));
    // The inner _decode uses env after its registry was collected, and the test accepts either
    // success or the nil-handle error there. The end is fixed: once the outer call has returned or
    // raised, env must be refused.
    lua.run(R"(
        local env = pb._env_new()
        pb._env_register(env, SET)
        local registry = pb._gc(env)
        local function decode(message, bytes)
            registry = nil
            collectgarbage()
            collectgarbage()
            local t = {}
            pb._decode(env, decode, t, message, bytes)
            return t
        end
        local t = {}
        local ok, err = pcall(pb._decode, env, decode, t, "test.Lists", LISTS)
        assert(ok or err:find("userdata 1 is nil", 1, true), err)
        assert(t.r_i32 == nil or t.r_i32[1] == 3)
        -- Once the decode is over the environment is gone.
        ok, err = pcall(pb._env_type, env, "test.Inner")
        assert(not ok and err == "userdata 1 is nil", err)
    )");
}

// Environments a script never handed to a registry, with what it made from
// them, go when the script state closes; so do those of registries still
// alive then, whichever finaliser runs first.
TEST(LuaProtobuf, ClosingTheStateFreesEveryEnvironment) {
    const int32_t before = allocation_count;
    {
        LuaScript lua;
        // Neither kept nor what is made from it goes to a registry, and one environment is not
        // even stored. early and registry are globals, so they stay reachable until the state
        // closes; early has no environment to release, while registry covers an environment and a
        // reader made from it.
        lua.run(R"(
            local kept = pb._env_new()
            pb._env_register(kept, SET)
            local w = pb._wmessage_new(kept, "test.Inner")
            pb._wmessage_int(w, "id", 7)
            local r = pb._rmessage_new(kept, "test.Inner", pb._wmessage_buffer_string(w))
            assert(pb._rmessage_int(r, "id", 0) == 7)
            pb._pattern_new(kept, "test.Inner", "@id %d")
            pb._env_new()
            early = pb._gc(nil)
            local collected = pb._env_new()
            pb._env_register(collected, SET)
            registry = pb._gc(collected)
            pb._add_rmessage(registry, pb._rmessage_new(collected, "test.Inner", ""))
        )");
        // Checked with the state still open: had the script left nothing allocated, the comparison
        // after closing would prove nothing.
        EXPECT_GT(allocation_count, before);
    }
    EXPECT_EQ(allocation_count, before);
}

}  // namespace
