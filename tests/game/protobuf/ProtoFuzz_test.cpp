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

class Mutator {
public:
    explicit Mutator(std::vector<std::string> seeds) : seeds_(std::move(seeds)) {}

    // A random buffer, or a seed with a few flipped, inserted, removed bytes
    // or a cut tail. Each result lives in its own allocation of exactly its
    // size, so that any read past the end is caught.
    std::string next()
    {
        if (pick(5) == 0) {
            std::string s(pick(40), '\0');
            for (char& c : s)
                c = static_cast<char>(pick(256));
            return s;
        }
        std::string s = seeds_[pick(seeds_.size())];
        const int edits = 1 + static_cast<int>(pick(4));
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = pick(s.size());
            switch (pick(5)) {
            case 0: s[at] = static_cast<char>(pick(256)); break;
            case 1: s[at] = static_cast<char>(s[at] ^ (1 << pick(8))); break;
            case 2: s.insert(at, 1, static_cast<char>(pick(256))); break;
            case 3: s.erase(at, 1 + pick(3)); break;
            default: s.resize(at); break;
            }
        }
        return s;
    }

private:
    size_t pick(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng_) : 0; }

    std::vector<std::string> seeds_;
    std::mt19937 rng_{20261214};
};

std::vector<std::string> seeds()
{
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

int ignore(void*, int, const char*, const value_cell*, int32_t, const char*)
{
    return 0;
}

void readEverything(rmessage* r, int depth = 0)
{
    if (!r || depth > 3)
        return;
    for (uint64_t i = 0; i < r->message->by_name->capacity; ++i) {
        const char* name = r->message->by_name->slots[i].key;
        if (!name)
            continue;
        for (int32_t index = -1; index < 3; ++index) {
            int32_t length = 0;
            const char* text = rmessage_string(r, name, index, &length);
            if (text && length > 0) {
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

TEST(ProtoFuzz, MutatedBuffersThroughReaderDecoderAndPattern)
{
    const int32_t before = allocation_count;
    {
        protobuf_test::Env env;
        Mutator mutator(seeds());
        pattern* scalars = pattern_new(env.env, "test.Scalars",
                                       "@d %F f %f i64 %D u64 %D i32 %d s %s by %s color %h inner %s s64 %D", nullptr);
        pattern* lists = pattern_new(env.env, "test.Lists", "@r_i32 %a p_i32 %a r_s %a p_d %a p_b %a r_inner %a",
                                     nullptr);
        ASSERT_NE(nullptr, scalars);
        ASSERT_NE(nullptr, lists);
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
                std::vector<char> record(p->extent, 0);
                if (pattern_unpack(p, sliceOf(bytes), record.data()) == 0) {
                    std::string out(64, '\0');
                    byte_slice slice = sliceOf(out);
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

TEST(ProtoFuzz, MutatedDescriptorSetsRegisterOrFail)
{
    const int32_t before = allocation_count;
    Mutator mutator({protobuf_test::descriptorSet("test_messages.proto"), protobuf_test::descriptorSet("derived.proto")});
    const std::vector<std::string> messages = seeds();
    for (int i = 0; i < 300; ++i) {
        proto_env* env = proto_env_new();
        const std::string set = mutator.next();
        if (register_file_set(env, sliceOf(set)) == 0) {
            // Whatever got registered must be usable.
            for (const char* message : {"test.Scalars", "test.Lists", "dep.Derived"}) {
                rmessage* r = rmessage_new(env, message, sliceOf(messages[i % 2]));
                readEverything(r);
                rmessage_delete(r);
            }
        }
        proto_env_delete(env);
    }
    EXPECT_EQ(before, allocation_count);
}

TEST(ProtoFuzz, MutatedBuffersThroughTheScriptFunctions)
{
    protobuf_test::LuaScript lua;
    lua.ok(R"(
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
        lua_pushlstring(lua.L, bytes.data(), bytes.size());
        ASSERT_EQ(LUA_OK, lua_pcall(lua.L, 1, 0, 0)) << lua_tostring(lua.L, -1);
    }
    lua.ok("pb._gc(env) env = nil collectgarbage()");
}

}  // namespace
