// Wire bytes come from outside the program: random and mutated buffers must
// give the failure results, never an out-of-bounds read (the test build runs
// under AddressSanitizer and UndefinedBehaviorSanitizer).
#include "game/protobuf/LuaScript.h"
#include "game/protobuf/ProtoPeer.h"
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

using protobuf_test::encode;
using protobuf_test::sliceOf;

// Produces test input from valid messages. The generator starts from a fixed number, so a failing
// round comes up again on the next run with the same library. At least one seed is needed, because
// next() indexes the list without checking for an empty one.
class Mutator {
public:
    explicit Mutator(std::vector<std::string> seeds) : seeds_(std::move(seeds)) {}

    // A random buffer, or a seed with a few flipped, inserted, removed bytes
    // or a cut tail. Each result lives in its own allocation of exactly its
    // size, so that any read past the end is caught.
    std::string next() {
        // One call in five gives pure noise of 0 to 39 bytes, so the empty buffer turns up too.
        if (pick(5) == 0) {
            std::string s(pick(40), '\0');
            for (char& c : s) c = static_cast<char>(pick(256));
            return s;
        }
        std::string s = seeds_[pick(seeds_.size())];
        const int edits = 1 + static_cast<int>(pick(4));
        // Stops early once an edit has emptied the string, since there is no byte left to pick.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = pick(s.size());
            switch (pick(5)) {
                case 0:
                    s[at] = static_cast<char>(pick(256));
                    break;
                case 1:
                    s[at] = static_cast<char>(s[at] ^ (1 << pick(8)));
                    break;
                case 2:
                    s.insert(at, 1, static_cast<char>(pick(256)));
                    break;
                case 3:
                    // erase clamps the count at the end of the string, so removing up to 3 bytes
                    // near the tail is fine.
                    s.erase(at, 1 + pick(3));
                    break;
                default:
                    // The position is below the size, so this always shortens the string; position
                    // 0 leaves nothing.
                    s.resize(at);
                    break;
            }
        }
        return s;
    }

private:
    // Gives an index from 0 to n - 1. For n == 0 the subtraction would wrap to the largest size_t,
    // so 0 is returned without drawing.
    size_t pick(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng_) : 0; }

    std::vector<std::string> seeds_;
    std::mt19937 rng_{20261214};
};

// Valid encodings that between them use scalars, plain and packed lists, and nesting. The order
// matters: the descriptor test takes entries 0 and 1 by index and expects the Scalars and Lists
// buffers there.
std::vector<std::string> seeds() {
    return {
        encode("test_messages.proto", "test.Scalars",
               "d: 1.5 f: 2 i64: -9 u64: 5 i32: -7 fx64: 3 fx32: 4 b: true s: 'str' by: 'b' u32: 9 color: BLUE "
               "sfx32: -2 sfx64: -3 s32: -4 s64: -5 inner { id: 4 label: 'x' }"),
        encode("test_messages.proto", "test.Lists",
               "r_i32: 1 r_i32: -2 p_i32: [3, 4] r_s: 'a' r_inner { id: 1 } p_color: [BLUE, GREEN] p_d: [0.5] "
               "p_f: [1] p_s64: [-1] p_b: [true] r_u64: 7 r_by: 'q' r_color: RED p_fx32: [1, 2]"),
        encode("test_messages.proto", "test.Node", "value: 1 next { value: 2 next { value: 3 } }"),
    };
}

// Discards whatever wire_decode hands over, so that only the decoder's own reading is exercised.
int ignore(void*, int, const char*, const value_cell*, int32_t, const char*) { return 0; }

// Calls every accessor on every field name the message knows, whatever the field's type, so
// mismatched reads are covered as well. The depth limit stops at four levels, which bounds the
// work for messages that contain themselves. Nested readers are not deleted here, as they belong
// to their parent.
void readEverything(rmessage* r, int depth = 0) {
    if (!r || depth > 3) return;
    for (uint64_t i = 0; i < r->message->by_name->capacity; ++i) {
        const char* name = r->message->by_name->slots[i].key;
        // The map is walked slot by slot up to its capacity, and unused slots have a null key.
        if (!name) continue;
        // Starts at -1 and goes on to 2 whatever the element count, so indexes on both sides of
        // the valid range are tried.
        for (int32_t index = -1; index < 3; ++index) {
            int32_t length = 0;
            const char* text = rmessage_string(r, name, index, &length);
            if (text && length > 0) {
                // volatile keeps the compiler from dropping a read whose result is unused.
                volatile char last = text[length - 1];  // the sanitizer checks the whole value is there
                (void)last;
            }
            uint32_t high = 0;
            rmessage_integer(r, name, index, &high);
            rmessage_real(r, name, index);
            readEverything(rmessage_message(r, name, index), depth + 1);
        }
        rmessage_size(r, name);
    }
}

TEST(ProtoFuzz, MutatedBuffersThroughReaderDecoderAndPattern) {
    const int32_t before = allocation_count;
    {
        protobuf_test::Env env;
        Mutator mutator(seeds());
        // Mixes slot widths on purpose: a 32-bit field in a %D slot, an enum in %h, and a nested
        // message taken as raw bytes by %s.
        pattern* scalars = pattern_new(env.env, "test.Scalars",
                                       "@d %F f %f i64 %D u64 %D i32 %d s %s by %s color %h inner %s s64 %D", nullptr);
        pattern* lists =
            pattern_new(env.env, "test.Lists", "@r_i32 %a p_i32 %a r_s %a p_d %a p_b %a r_inner %a", nullptr);
        ASSERT_NE(nullptr, scalars);
        ASSERT_NE(nullptr, lists);
        // Each buffer is read as all four messages, so even an undamaged one meets descriptions it
        // was not written for.
        const char* messages[] = {"test.Scalars", "test.Lists", "test.Node", "test.Empty"};
        for (int i = 0; i < 3000; ++i) {
            const std::string bytes = mutator.next();
            for (const char* message : messages) {
                rmessage* r = rmessage_new(env.env, message, sliceOf(bytes));
                readEverything(r);
                rmessage_delete(r);
                wire_decode(env.env, message, sliceOf(bytes), ignore, nullptr);
            }
            for (pattern* p : {scalars, lists}) {
                // A fresh allocation of exactly the pattern's extent, so a write past the last
                // slot is caught too.
                std::vector<char> record(p->extent, 0);
                // Packing and closing happen only after a successful unpack. A failed unpack has
                // to release its own arrays, or the allocation count at the end would be off.
                if (pattern_unpack(p, sliceOf(bytes), record.data()) == 0) {
                    std::string out(64, '\0');
                    byte_slice slice = sliceOf(out);
                    // The result is ignored because 64 bytes may be too few for the record;
                    // failing is allowed, overrunning the buffer is not.
                    pattern_pack(p, record.data(), &slice);
                    pattern_close_arrays(p, record.data());
                }
            }
        }
        pattern_delete(scalars);
        pattern_delete(lists);
    }
    EXPECT_EQ(before, allocation_count);
}

TEST(ProtoFuzz, MutatedDescriptorSetsRegisterOrFail) {
    const int32_t before = allocation_count;
    Mutator mutator(
        {protobuf_test::descriptorSet("test_messages.proto"), protobuf_test::descriptorSet("derived.proto")});
    const std::vector<std::string> messages = seeds();
    for (int i = 0; i < 300; ++i) {
        // Each round gets a new environment, so whatever a damaged set left behind cannot
        // influence the next one.
        proto_env* env = proto_env_new();
        const std::string set = mutator.next();
        if (register_file_set(env, sliceOf(set)) == 0) {
            // Whatever got registered must be usable.
            for (const char* message : {"test.Scalars", "test.Lists", "dep.Derived"}) {
                // Odd and even rounds alternate between the Lists and Scalars buffers. The mutated
                // set may lack the message altogether, and readEverything returns at once for a
                // null reader.
                rmessage* r = rmessage_new(env, message, sliceOf(messages[i % 2]));
                readEverything(r);
                rmessage_delete(r);
            }
        }
        proto_env_delete(env);
    }
    EXPECT_EQ(before, allocation_count);
}

// A random hand-made description: few names shared by many fields of any
// label and type, message fields of the message itself, enum fields of one
// enum. Protoc refuses such files; a descriptor set from outside may hold one.
std::string randomDescriptorSet(proto_env* env, std::mt19937& rng) {
    // Holds the generator by reference, so each call advances the caller's sequence; a copy would
    // repeat the same description every round.
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    static const char* const labels[] = {"LABEL_OPTIONAL", "LABEL_REQUIRED", "LABEL_REPEATED"};
    static const char* const names[] = {"a", "b", "c"};
    wmessage* set = wmessage_new(env, "google.protobuf.FileDescriptorSet");
    wmessage* file = wmessage_message(set, "file");
    wmessage_string(file, "name", "random.proto", 0);
    wmessage_string(file, "package", "rnd", 0);
    wmessage* e = wmessage_message(file, "enum_type");
    wmessage_string(e, "name", "E", 0);
    for (const char* value : {"X", "Y"}) {
        wmessage* v = wmessage_message(e, "value");
        wmessage_string(v, "name", value, 0);
        // Numbers range from 0 to 2, so X and Y may share one.
        wmessage_integer(v, "number", static_cast<uint32_t>(pick(3)), 0);
    }
    wmessage* m = wmessage_message(file, "message_type");
    wmessage_string(m, "name", "M", 0);
    // One to eight fields draw from three names and five numbers; from four fields on, at least
    // one name must repeat.
    const int count = 1 + pick(8);
    for (int i = 0; i < count; ++i) {
        const uint32_t type = 1 + static_cast<uint32_t>(pick(18));
        wmessage* f = wmessage_message(m, "field");
        wmessage_string(f, "name", names[pick(3)], 0);
        wmessage_integer(f, "number", 1 + static_cast<uint32_t>(pick(5)), 0);
        wmessage_string(f, "label", labels[pick(3)], 0);
        wmessage_integer(f, "type", type, 0);
        if (type == TYPE_MESSAGE || type == TYPE_ENUM)
            wmessage_string(f, "type_name", type == TYPE_MESSAGE ? ".rnd.M" : ".rnd.E", 0);
        // Set on about a third of the fields regardless of label and type, so packed also lands on
        // fields that cannot be packed.
        if (pick(3) == 0) wmessage_integer(wmessage_message(f, "options"), "packed", 1, 0);
        static const char* const defaults[] = {nullptr, "Y", "Z", "-5", "true", "1.5", ""};
        // A null entry leaves the default out, while the empty string writes an empty one. The
        // text is not matched to the type: an integer may get "true", and "Z" names no enum value.
        if (const char* text = defaults[pick(7)]) wmessage_string(f, "default_value", text, 0);
    }
    const byte_slice bytes = wmessage_buffer(set);
    std::string result(bytes.data, bytes.length);
    wmessage_delete(set);
    return result;
}

TEST(ProtoFuzz, RandomDescriptionsWithSharedNames) {
    const int32_t before = allocation_count;
    std::mt19937 rng(61214);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int round = 0; round < 200; ++round) {
        proto_env* env = proto_env_new();
        // Duplicate names and numbers must not make registration fail. The description draws from
        // the same generator as the wire bytes, so changing its draws changes all later input.
        ASSERT_EQ(0, register_file_set(env, sliceOf(randomDescriptorSet(env, rng))));
        // Field keys 1 to 5 of every wire type, with small or long payloads.
        for (int i = 0; i < 10; ++i) {
            std::string bytes;
            for (int atoms = pick(12); atoms > 0; --atoms) {
                const int number = 1 + pick(5), wire = std::vector<int>{0, 1, 2, 5}[pick(4)];
                // The key fits in one byte: the largest is 5 << 3 | 5 = 45, below the 128 where a
                // varint needs a second byte.
                bytes += static_cast<char>(number << 3 | wire);
                // The long varint spreads 268452161 over five bytes. A length-delimited payload is
                // either empty or the two bytes 08 01, which also read as a nested message with
                // field 1 set to 1. The lone zero byte needs its explicit length, since a C string
                // would end before it.
                if (wire == 0)
                    bytes += pick(2) ? "\x01" : "\xc1\x82\x81\x80\x01";
                else if (wire == 1)
                    bytes += std::string(8, static_cast<char>(pick(256)));
                else if (wire == 5)
                    bytes += std::string(4, static_cast<char>(pick(256)));
                else
                    bytes += pick(2) ? std::string("\x02\x08\x01", 3) : std::string("\x00", 1);
            }
            rmessage* r = rmessage_new(env, "rnd.M", sliceOf(bytes));
            readEverything(r);
            rmessage_delete(r);
            wire_decode(env, "rnd.M", sliceOf(bytes), ignore, nullptr);
            // Patterns over whichever slot letters the fields accept.
            static const char* const formats[] = {"@a %d", "@a %D b %s", "@b %a c %F", "@c %h a %a", "@a %s b %b"};
            // Field types are random, so a format often does not fit and gives no pattern; such
            // rounds skip this part.
            if (pattern* p = pattern_new(env, "rnd.M", formats[pick(5)], nullptr)) {
                std::vector<char> record(p->extent, 0);
                if (pattern_unpack(p, sliceOf(bytes), record.data()) == 0) {
                    std::string out(256, '\0');
                    byte_slice slice = sliceOf(out);
                    pattern_pack(p, record.data(), &slice);
                    pattern_close_arrays(p, record.data());
                }
                pattern_delete(p);
            }
        }
        wmessage* w = wmessage_new(env, "rnd.M");
        for (const char* name : {"a", "b", "c"}) {
            // Every kind of write is tried on every name and the results are ignored: a type
            // mismatch may be refused but must not corrupt the buffer.
            wmessage_integer(w, name, 7, 0);
            wmessage_real(w, name, 0.5);
            wmessage_string(w, name, "X", 1);
            wmessage_message(w, name);
        }
        const byte_slice written = wmessage_buffer(w);
        // Reads directly from the writer's buffer without a copy, so the writer is deleted only
        // after the reader.
        rmessage* r = rmessage_new(env, "rnd.M", written);
        readEverything(r);
        rmessage_delete(r);
        wmessage_delete(w);
        proto_env_delete(env);
    }
    EXPECT_EQ(before, allocation_count);
}

TEST(ProtoFuzz, MutatedBuffersThroughTheScriptFunctions) {
    protobuf_test::LuaScript lua;
    // Builds the environment once and keeps it in a global for every call of fuzz. dec passes
    // itself to _decode as the callback, so nested messages are decoded by the same function.
    // Damaged bytes may make _decode raise an error; pcall catches it, and the assertion demands
    // that the error be a string.
    lua.run(R"(
        env = pb._env_new()
        pb._env_register(env, SET)
        local names = {"test.Scalars", "test.Lists", "test.Node"}
        local fields = {"d", "f", "i64", "u64", "i32", "s", "by", "color", "inner", "r_i32", "p_i32", "r_s",
                        "r_inner", "p_color", "p_d", "value", "next"}
        local function dec(name, b) local x = {} pb._decode(env, dec, x, name, b) return x end
        function fuzz(bytes)
            for _, name in ipairs(names) do
                local r = pb._rmessage_new(env, name, bytes)
                if r then
                    for _, f in ipairs(fields) do
                        pb._rmessage_size(r, f)
                        pb._rmessage_int(r, f, 0)
                        pb._rmessage_real(r, f, 0)
                        pb._rmessage_string(r, f, 1)
                        local m = pb._rmessage_message(r, f, 0)
                    end
                    pb._rmessage_delete(r)
                end
                local ok, err = pcall(pb._decode, env, dec, {}, name, bytes)
                assert(ok or type(err) == "string")
            end
        end
    )");
    Mutator mutator(seeds());
    for (int i = 0; i < 800; ++i) {
        lua_getglobal(lua.L, "fuzz");
        const std::string bytes = mutator.next();
        // Pushed with its length because the bytes may contain zeros.
        lua_pushlstring(lua.L, bytes.data(), bytes.size());
        // The call consumes the function and its argument and returns nothing, so the stack stays
        // level over the 800 rounds. On failure the error message is on top.
        ASSERT_EQ(LUA_OK, lua_pcall(lua.L, 1, 0, 0)) << lua_tostring(lua.L, -1);
    }
    // Clears the global and forces a full collection, so cleanup run by the collector happens
    // inside the test.
    lua.run("pb._gc(env) env = nil collectgarbage()");
}

}  // namespace
