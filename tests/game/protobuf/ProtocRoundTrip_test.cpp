// Round trips with protoc, the independent peer: bytes protoc encodes must read
// back through the script functions, and bytes the script functions write must
// decode in protoc to the same values.
#include "game/protobuf/LuaScript.h"
#include "game/protobuf/ProtoPeer.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace {

using protobuf_test::decode;
using protobuf_test::decodeRaw;
using protobuf_test::encode;
using protobuf_test::LuaScript;

// Several values sit at the edge of a conversion. u64 is 2^64 - 1, which a signed 64-bit Lua
// integer shows as -1. fx64 is odd and above 2^53, so a detour through a double would change it.
// fx32 4000000000 does not fit a signed 32-bit integer: the reader returns it whole, while the
// decoder gives 4000000000 - 2^32 = -294967296. The reals are exact in binary, so the checks can
// compare them with ==. The doubled backslashes leave the octal escapes for protoc to resolve.
const char* const kScalarsText =
    "d: 1.25 f: -0.5 i64: -9000000000 u64: 18446744073709551615 i32: -7 fx64: 81985529216486895 "
    "fx32: 4000000000 b: true s: 'h\\303\\251' by: '\\000\\001\\377' u32: 4000000000 color: NEGATIVE "
    "sfx32: -2 sfx64: -3 s32: -100 s64: -123456789012 inner { id: 4 label: 'in' }";

// Some elements equal a default, such as the empty r_s and the false in p_b. In a repeated field
// they still count as elements, which is why the checks expect r_s to join to "a," with a trailing
// comma. The brackets are text syntax only; whether a field is packed on the wire comes from the
// schema.
const char* const kListsText =
    "r_i32: 1 r_i32: -2 p_i32: [3, -4] r_s: 'a' r_s: '' r_inner { id: 1 } r_inner { label: 'z' } "
    "p_color: [BLUE, NEGATIVE] p_d: [0.5, -1.5] p_f: [2.5] p_s64: [-5, 6] p_b: [true, false] "
    "r_u64: 18446744073709551615 r_by: '\\001' r_color: GREEN r_color: RED p_fx32: [7, 8]";

// Script checks of the values in kScalarsText, given a reader `r` and a
// decoded table `t`.
const char* const kScalarsChecks = R"(
    local function same(a, b, what) assert(a == b, what .. ": " .. tostring(a) .. " ~= " .. tostring(b)) end
    local expect = {
        {"d", "real", 1.25}, {"f", "real", -0.5}, {"i64", "int", -9000000000}, {"u64", "int", -1},
        {"i32", "int", -7}, {"fx64", "int", 81985529216486895}, {"fx32", "int", 4000000000},
        {"b", "int", 1}, {"s", "string", "h\xc3\xa9"}, {"by", "string", "\0\1\255"},
        {"u32", "int", 4000000000}, {"color", "string", "NEGATIVE"}, {"sfx32", "int", 4294967294},
        {"sfx64", "int", -3}, {"s32", "int", -100}, {"s64", "int", -123456789012},
    }
    for _, e in ipairs(expect) do
        local name, kind, value = e[1], e[2], e[3]
        if kind == "real" then same(pb._rmessage_real(r, name, 0), value, name)
        elseif kind == "int" then same(pb._rmessage_int(r, name, 0), value, name)
        else same(pb._rmessage_string(r, name), value, name) end
    end
    local inner = pb._rmessage_message(r, "inner")
    same(pb._rmessage_int(inner, "id", 0), 4, "inner.id")
    same(pb._rmessage_string(inner, "label"), "in", "inner.label")

    -- The decoder's own conversions (32-bit codes signed, 64-bit whole).
    local decoded = {d = 1.25, f = -0.5, i64 = -9000000000, u64 = -1, i32 = -7, fx64 = 81985529216486895,
                     fx32 = -294967296, b = true, s = "h\xc3\xa9", by = "\0\1\255", u32 = 4000000000,
                     color = "NEGATIVE", sfx32 = -2, sfx64 = -3, s32 = -100, s64 = -123456789012}
    for name, value in pairs(decoded) do same(t[name], value, "decoded " .. name) end
    same(t.inner.id, 4, "decoded inner.id")
    same(t.inner.label, "in", "decoded inner.label")
)";

// Lists are compared as comma-joined text, so a wrong count, order or value fails the same
// assertion. The reader counts elements from 0 to _rmessage_size - 1, while the decoded tables are
// Lua arrays starting at 1: element 0 of r_inner in the reader is t.r_inner[1]. Booleans differ
// too, as p_b reads 1,0 through the integer function and true,false from the decoder. The chunk
// relies on the globals r and t being set before it runs.
const char* const kListsChecks = R"(
    local function same(a, b, what) assert(a == b, what .. ": " .. tostring(a) .. " ~= " .. tostring(b)) end
    local function list(name, kind)
        local out = {}
        for i = 0, pb._rmessage_size(r, name) - 1 do
            if kind == "real" then out[#out + 1] = pb._rmessage_real(r, name, i)
            elseif kind == "int" then out[#out + 1] = pb._rmessage_int(r, name, i)
            else out[#out + 1] = pb._rmessage_string(r, name, i) end
        end
        return table.concat(out, ",")
    end
    same(list("r_i32", "int"), "1,-2", "r_i32")
    same(list("p_i32", "int"), "3,-4", "p_i32")
    same(list("r_s", "string"), "a,", "r_s")
    same(list("p_color", "string"), "BLUE,NEGATIVE", "p_color")
    same(list("p_d", "real"), "0.5,-1.5", "p_d")
    same(list("p_f", "real"), "2.5", "p_f")
    same(list("p_s64", "int"), "-5,6", "p_s64")
    same(list("p_b", "int"), "1,0", "p_b")
    same(list("r_u64", "int"), "-1", "r_u64")
    same(list("r_by", "string"), "\1", "r_by")
    same(list("r_color", "string"), "GREEN,RED", "r_color")
    same(list("p_fx32", "int"), "7,8", "p_fx32")
    same(pb._rmessage_int(pb._rmessage_message(r, "r_inner", 0), "id", 0), 1, "r_inner[0].id")
    same(pb._rmessage_string(pb._rmessage_message(r, "r_inner", 1), "label"), "z", "r_inner[1].label")

    local function joined(values)
        local out = {}
        for i, v in ipairs(values) do out[i] = tostring(v) end
        return table.concat(out, ",")
    end
    same(joined(t.r_i32), "1,-2", "decoded r_i32")
    same(joined(t.p_i32), "3,-4", "decoded p_i32")
    same(joined(t.r_s), "a,", "decoded r_s")
    same(joined(t.p_color), "BLUE,NEGATIVE", "decoded p_color")
    same(joined(t.p_d), "0.5,-1.5", "decoded p_d")
    same(joined(t.p_s64), "-5,6", "decoded p_s64")
    same(joined(t.p_b), "true,false", "decoded p_b")
    same(joined(t.r_u64), "-1", "decoded r_u64")
    same(joined(t.r_color), "GREEN,RED", "decoded r_color")
    same(joined(t.p_fx32), "7,8", "decoded p_fx32")
    same(t.r_inner[1].id, 1, "decoded r_inner[1]")
    same(t.r_inner[2].label, "z", "decoded r_inner[2]")
)";

// Reads BYTES as `message` into globals r (reader) and t (decoded table), runs
// the checks, then releases the reader.
void checkRead(LuaScript& lua, const char* message, const std::string& bytes, const char* checks) {
    // The encoded bytes can contain NULs, for instance the first byte of by, so they have to reach
    // Lua as a counted string and not as C text.
    lua.setGlobal("BYTES", bytes);
    lua.setGlobal("MESSAGE", message);
    // env, r and t are globals because each run is a chunk of its own, and locals would be gone
    // when the checks start. SET must already be in the state. dec is handed to _decode as the
    // callback for nested messages: it fills a new table, passing itself on as callback, and
    // returns it, so deeper nesting works the same way. The asserts turn a missing reader or a
    // failed decode into a script error before the checks run.
    lua.run(R"(
        env = pb._env_new()
        pb._env_register(env, SET)
        local function dec(name, b) local x = {} pb._decode(env, dec, x, name, b) return x end
        r = pb._rmessage_new(env, MESSAGE, BYTES)
        assert(r, pb._last_error(env))
        t = {}
        assert(pb._decode(env, dec, t, MESSAGE, BYTES))
    )");
    // The checks need r and its environment alive, since they also fetch sub-readers from r.
    lua.run(checks);
    // The reader is released before the environment it was created from. Setting the globals to
    // nil lets the next call in the same LuaScript start without leftovers, and the collection can
    // then reclaim the decoded table.
    lua.run("pb._rmessage_delete(r) pb._gc(env) env = nil r = nil t = nil collectgarbage()");
}

TEST(ProtocRoundTrip, ProtocBytesReadThroughTheScriptFunctions) {
    // One script state serves both messages; this works because checkRead builds its own
    // environment and drops it at the end.
    LuaScript lua;
    checkRead(lua, "test.Scalars", encode("test_messages.proto", "test.Scalars", kScalarsText), kScalarsChecks);
    checkRead(lua, "test.Lists", encode("test_messages.proto", "test.Lists", kListsText), kListsChecks);
}

// The script must take its environment from the global env and leave its top-level writer in the
// global w, which is read after the script's chunk has ended. Sub-message writers may stay local,
// since serialising w includes them.
std::string written(LuaScript& lua, const char* script) {
    lua.run(R"(
        env = pb._env_new()
        pb._env_register(env, SET)
    )");
    lua.run(script);
    // The buffer becomes a Lua string before the writer is deleted, so OUT outlives both the
    // writer and the environment.
    lua.run("OUT = pb._wmessage_buffer_string(w) pb._wmessage_delete(w) pb._gc(env) env = nil w = nil");
    lua_getglobal(lua.L, "OUT");
    size_t n = 0;
    // The pointer belongs to the Lua string on the stack, so the bytes are copied before the pop.
    // The length n keeps embedded NULs; a value that is neither string nor number gives null and
    // ends as an empty result.
    const char* bytes = lua_tolstring(lua.L, -1, &n);
    std::string result = bytes ? std::string(bytes, n) : std::string();
    lua_pop(lua.L, 1);
    return result;
}

TEST(ProtocRoundTrip, WrittenBytesDecodeInProtoc) {
    LuaScript lua;
    // These are the values of kScalarsText as script arguments: -1 sets all 64 bits of u64, and b
    // takes 1 because it goes through the integer function. inner is filled but needs no closing
    // call, as its bytes are gathered when w is serialised.
    const std::string scalars = written(lua, R"(
        w = pb._wmessage_new(env, "test.Scalars")
        pb._wmessage_real(w, "d", 1.25)
        pb._wmessage_real(w, "f", -0.5)
        pb._wmessage_int(w, "i64", -9000000000)
        pb._wmessage_int(w, "u64", -1)
        pb._wmessage_int(w, "i32", -7)
        pb._wmessage_int(w, "fx64", 81985529216486895)
        pb._wmessage_int(w, "fx32", 4000000000)
        pb._wmessage_int(w, "b", 1)
        pb._wmessage_string(w, "s", "h\xc3\xa9")
        pb._wmessage_string(w, "by", "\0\1\255")
        pb._wmessage_int(w, "u32", 4000000000)
        pb._wmessage_string(w, "color", "NEGATIVE")
        pb._wmessage_int(w, "sfx32", -2)
        pb._wmessage_int(w, "sfx64", -3)
        pb._wmessage_int(w, "s32", -100)
        pb._wmessage_int(w, "s64", -123456789012)
        local inner = pb._wmessage_message(w, "inner")
        pb._wmessage_int(inner, "id", 4)
        pb._wmessage_string(inner, "label", "in")
    )");
    // protoc turns both encodings into text, so the comparison is about field values and does not
    // demand identical bytes.
    const std::string reference = encode("test_messages.proto", "test.Scalars", kScalarsText);
    EXPECT_EQ(decode("test_messages.proto", "test.Scalars", reference),
              decode("test_messages.proto", "test.Scalars", scalars));

    // Writing to a repeated field again appends an element, and each _wmessage_message call on
    // r_inner opens a new one. The empty string in r_s and the 0 in p_b must be written, although
    // an optional field would drop such values.
    const std::string lists = written(lua, R"(
        w = pb._wmessage_new(env, "test.Lists")
        for _, v in ipairs({1, -2}) do pb._wmessage_int(w, "r_i32", v) end
        for _, v in ipairs({3, -4}) do pb._wmessage_int(w, "p_i32", v) end
        for _, v in ipairs({"a", ""}) do pb._wmessage_string(w, "r_s", v) end
        pb._wmessage_int(pb._wmessage_message(w, "r_inner"), "id", 1)
        pb._wmessage_string(pb._wmessage_message(w, "r_inner"), "label", "z")
        for _, v in ipairs({"BLUE", "NEGATIVE"}) do pb._wmessage_string(w, "p_color", v) end
        for _, v in ipairs({0.5, -1.5}) do pb._wmessage_real(w, "p_d", v) end
        pb._wmessage_real(w, "p_f", 2.5)
        for _, v in ipairs({-5, 6}) do pb._wmessage_int(w, "p_s64", v) end
        for _, v in ipairs({1, 0}) do pb._wmessage_int(w, "p_b", v) end
        pb._wmessage_int(w, "r_u64", -1)
        pb._wmessage_string(w, "r_by", "\1")
        for _, v in ipairs({"GREEN", "RED"}) do pb._wmessage_string(w, "r_color", v) end
        for _, v in ipairs({7, 8}) do pb._wmessage_int(w, "p_fx32", v) end
    )");
    // The bytes themselves differ here: the writer puts sub-messages after direct and packed
    // fields, so r_inner, number 4, follows p_color, number 5, whereas protoc goes by field
    // number. Comparing the decoded text removes that difference.
    const std::string listsReference = encode("test_messages.proto", "test.Lists", kListsText);
    EXPECT_EQ(decode("test_messages.proto", "test.Lists", listsReference),
              decode("test_messages.proto", "test.Lists", lists));
    // And back through the module's own reader.
    checkRead(lua, "test.Lists", lists, kListsChecks);
}

TEST(ProtocRoundTrip, RawDecodingAgrees) {
    // Written in field-number order, the bytes match protoc's field for field.
    LuaScript lua;
    // Keep these calls in ascending field number, or the raw comparison below fails. inner comes
    // last in any case, as the writer appends sub-messages at the end.
    const std::string bytes = written(lua, R"(
        w = pb._wmessage_new(env, "test.Scalars")
        pb._wmessage_real(w, "d", -3.5)
        pb._wmessage_int(w, "i32", -1)
        pb._wmessage_int(w, "fx64", 1)
        pb._wmessage_int(w, "b", 1)
        pb._wmessage_string(w, "s", "raw")
        pb._wmessage_string(w, "color", "GREEN")
        pb._wmessage_int(w, "s32", -3)
        pb._wmessage_int(w, "s64", 3)
        pb._wmessage_int(pb._wmessage_message(w, "inner"), "id", 2)
    )");
    const std::string reference = encode("test_messages.proto", "test.Scalars",
                                         "d: -3.5 i32: -1 fx64: 1 b: true s: 'raw' color: GREEN s32: -3 s64: 3 "
                                         "inner { id: 2 }");
    // Raw decoding has no schema and shows field numbers with the values as stored on the wire, so
    // a wrong wire type or a skipped zigzag step appears directly.
    const std::string raw = decodeRaw(bytes);
    EXPECT_EQ(decodeRaw(reference), raw);
    // Field 5 is i32: -1 is sign-extended to 64 bits before it is written as a varint, and without
    // a schema that varint reads as 2^64 - 1.
    EXPECT_NE(std::string::npos, raw.find("5: 18446744073709551615")) << raw;
    EXPECT_NE(std::string::npos, raw.find("17: 5")) << raw;  // zigzag of -3
}

}  // namespace
