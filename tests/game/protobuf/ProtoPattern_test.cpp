/*
 * Tests patterns, which tie message fields to byte offsets in a flat record so that a whole record
 * is packed or unpacked in one call. The fixture owns the environment and every pattern built
 * through make, and checks on teardown that no counted block is left. Tests fill or read records
 * with put and slot at offsets that follow from the format. A record unpacked with array slots has
 * to go through pattern_close_arrays before it is dropped.
 */
#include "game/protobuf/ProtoPeer.h"
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace std::string_literals;
using protobuf_test::sliceOf;

// Copies the bytes instead of casting the pointer, because automatic layout leaves no padding: a
// 64-bit value can start at offset 37.
template <typename T>
T slot(const std::vector<char>& record, int offset) {
    T v;
    std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
}

template <typename T>
void put(std::vector<char>& record, int offset, T v) {
    std::memcpy(record.data() + offset, &v, sizeof v);
}

class ProtoPattern : public ::testing::Test {
protected:
    // Patterns go before the environment they were built from, and the count is compared only when
    // both are gone.
    void TearDown() override {
        for (pattern* p : patterns_) pattern_delete(p);
        patterns_.clear();
        env_.reset();
        EXPECT_EQ(before_, allocation_count) << "counted blocks leaked";
    }

    pattern* make(const char* message, const char* format) {
        pattern* p = pattern_new(env(), message, format, nullptr);
        // A failed build returns null and is not stored, so tests can use make for formats that
        // must be refused.
        if (p) patterns_.push_back(p);
        return p;
    }

    // Packs into a buffer of the given size. On success pattern_pack sets the slice's length to
    // the bytes written and returns the room left: 2 bytes written into 256 leave 254.
    std::string pack(pattern* p, const std::vector<char>& record, int room = 256) {
        std::string buffer(room, '\0');
        byte_slice out = sliceOf(buffer);
        const int left = pattern_pack(p, record.data(), &out);
        if (left < 0) return "(failed)";
        EXPECT_EQ(room - out.length, left);
        return buffer.substr(0, out.length);
    }

    proto_env* env() { return env_->env; }

private:
    // Declared before env_ because members are initialised in order: the count has to be taken
    // before the environment allocates anything.
    int32_t before_ = allocation_count;
    std::unique_ptr<protobuf_test::Env> env_ = std::make_unique<protobuf_test::Env>();
    std::vector<pattern*> patterns_;
};

TEST_F(ProtoPattern, AutomaticLayoutAndErrors) {
    pattern* p = make("test.Scalars", "@i32 %d s %s");
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(2, p->count);
    EXPECT_EQ(0, p->fields[0].offset);
    // The slice follows the 4-byte integer directly, without alignment. Its 16 bytes bring the
    // extent to 20.
    EXPECT_EQ(4, p->fields[1].offset);
    EXPECT_EQ(20, p->extent);

    struct Case {
        const char* message;
        const char* format;
        const char* error;
    };
    // The error text tells which form was used: formats with a leading @ report @new, the others
    // new. The type rows show that %d is refused for strings, doubles and repeated fields.
    const std::vector<Case> failures = {
        {"test.Nope", "@i32 %d", "Pattern new can't find proto"},
        {"test.Scalars", "@nope %d", "Pattern @new query none exist field"},
        {"test.Scalars", "@i32 %q", "Pattern @new use an invalid ctype"},
        {"test.Scalars", "@i32 d", "Pattern @new use an invalid ctype"},
        {"test.Scalars", "@s %d", "Pattern @new ctype check error"},
        {"test.Scalars", "@d %d", "Pattern @new ctype check error"},
        {"test.Lists", "@r_i32 %d", "Pattern @new ctype check error"},
        {"test.Scalars", "nope %d", "Pattern new query none exist field"},
        {"test.Scalars", "i32 %q", "Pattern new use an invalid ctype"},
        {"test.Scalars", "s %d", "Pattern new ctype check error"},
    };
    for (const Case& k : failures) {
        EXPECT_EQ(nullptr, make(k.message, k.format)) << k.format;
        EXPECT_STREQ(k.error, proto_env_last_error(env())) << k.format;
    }
    // A format ending right after a name has no pairs.
    pattern* none = make("test.Scalars", "@i32");
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, none->count);
}

TEST_F(ProtoPattern, PackLeavesDefaultsOutAndMatchesTheWriter) {
    pattern* p = make("test.Scalars", "@i32 %d def_i32 %d s %s d %F f %f b %b s64 %D color %d");
    ASSERT_NE(nullptr, p);
    std::vector<char> record(p->extent, 0);
    // offsets: i32 0, def_i32 4, s 8, d 24, f 32, b 36, s64 37, color 45
    put<int32_t>(record, 0, 0);   // default: left out
    put<int32_t>(record, 4, -5);  // default: left out
    put<int32_t>(record, 45, 2);
    // Key 0x70 is field 14 as a varint, followed by the value 2. Nothing else is written, although
    // def_i32 holds -5: what counts is equality with the field's own default, not with zero.
    EXPECT_EQ("\x70\x02"s, pack(p, record));

    put<int32_t>(record, 0, -1);
    byte_slice text{const_cast<char*>("hey"), 3};
    put(record, 8, text);
    put(record, 24, 0.5);
    put(record, 32, 1.5f);
    record[36] = 1;
    put<int64_t>(record, 37, -2);
    const std::string packed = pack(p, record);

    // These calls run in another order than the format lists its fields. The bytes must still be
    // equal, so the output order must not depend on the record's layout.
    wmessage* w = wmessage_new(env(), "test.Scalars");
    wmessage_real(w, "d", 0.5);
    wmessage_real(w, "f", 1.5);
    wmessage_integer(w, "i32", 0xFFFFFFFF, 0);  // a 32-bit slot is zero-extended
    wmessage_integer(w, "b", 1, 0);
    wmessage_string(w, "s", "hey", 3);
    wmessage_integer(w, "color", 2, 0);
    // The value -2 in two words, low word first.
    wmessage_integer(w, "s64", 0xFFFFFFFE, 0xFFFFFFFF);
    const byte_slice expected = wmessage_buffer(w);
    EXPECT_EQ(std::string(expected.data, expected.length), packed);
    wmessage_delete(w);

    // One byte too small fails; the exact size succeeds.
    EXPECT_EQ("(failed)", pack(p, record, static_cast<int>(packed.size()) - 1));
    EXPECT_EQ(packed, pack(p, record, static_cast<int>(packed.size())));
}

TEST_F(ProtoPattern, UnpackRestoresValuesAndDefaults) {
    pattern* p = make("test.Scalars", "@s64 %D i32 %h def_i32 %d s %s color %c inner %s d %f");
    ASSERT_NE(nullptr, p);
    std::vector<char> record(p->extent, 0);
    // offsets: s64 0, i32 8, def_i32 10, s 14, color 30, inner 31, d 47
    const std::string bytes = protobuf_test::encode("test_messages.proto", "test.Scalars",
                                                    "s64: -77 i32: 65537 s: 'abc' inner { id: 1 } d: 0.25");
    ASSERT_EQ(0, pattern_unpack(p, sliceOf(bytes), record.data()));
    EXPECT_EQ(-77, slot<int64_t>(record, 0)) << "zigzag sign restored";
    // 65537 is 0x10001, so the low half is 1.
    EXPECT_EQ(1, slot<uint16_t>(record, 8)) << "a 16-bit slot keeps the low 16 bits";
    EXPECT_EQ(-5, slot<int32_t>(record, 10));
    const byte_slice s = slot<byte_slice>(record, 14);
    EXPECT_EQ("abc", std::string(s.data, s.length));
    EXPECT_EQ(0, record[30]) << "enum default RED";
    const byte_slice inner = slot<byte_slice>(record, 31);
    // A nested message in a %s slot stays encoded: key 0x08 is field 1 as a varint, then its value
    // 1.
    EXPECT_EQ("\x08\x01"s, std::string(inner.data, inner.length));
    EXPECT_EQ(0.25f, slot<float>(record, 47));
    pattern_close_arrays(p, record.data());

    std::vector<char> defaults(p->extent, 0);
    // An empty buffer is a valid message with no fields, so the call succeeds and every slot
    // receives its default.
    ASSERT_EQ(0, pattern_unpack(p, byte_slice{nullptr, 0}, defaults.data()));
    EXPECT_EQ(-5, slot<int32_t>(defaults, 10));
    EXPECT_EQ(0, slot<byte_slice>(defaults, 14).length);

    // Key 0x4a is field 9, length-delimited, announcing 9 bytes where none follow, so the buffer
    // cannot even be split into atoms.
    EXPECT_GT(0, pattern_unpack(p, sliceOf("\x4a\x09"s), defaults.data()));
    EXPECT_STREQ("Pattern unpack open context error", proto_env_last_error(env()));
    // Field 5 is accepted, then key 0x48 sends field 9 as a varint. The result is the negated
    // position of the failing atom, counted from 1.
    EXPECT_EQ(-2, pattern_unpack(p, sliceOf("\x28\x01\x48\x01"s), defaults.data()))
        << "a string sent as a varint fails at the second atom";
    EXPECT_STREQ("Pattern unpack field error", proto_env_last_error(env()));
}

TEST_F(ProtoPattern, ArraysRoundTrip) {
    pattern* p = make("test.Lists", "@r_i32 %a p_i32 %a r_s %a p_d %a");
    ASSERT_NE(nullptr, p);
    // Both fields are written as %a in the format; the field's label decides between a plain and a
    // packed array.
    EXPECT_EQ(CTYPE_ARRAY, p->fields[0].ctype);
    EXPECT_EQ(CTYPE_PACKED, p->fields[1].ctype);
    const std::string bytes = protobuf_test::encode(
        "test_messages.proto", "test.Lists", "r_i32: 1 r_i32: -2 p_i32: [3, 4, 5] r_s: 'x' r_s: 'yz' p_d: [0.5]");
    std::vector<char> record(p->extent, 0);
    ASSERT_EQ(0, pattern_unpack(p, sliceOf(bytes), record.data()));
    // An array slot begins with a pointer to its value_array and takes 64 bytes of the record,
    // hence the offsets 0, 64, 128 and 192.
    auto array = [&](int offset) { return slot<value_array*>(record, offset); };
    ASSERT_EQ(2, array(0)->count);
    EXPECT_EQ(0xFFFFFFFEu, array(0)->cells[1].integer.low);
    ASSERT_EQ(3, array(64)->count);
    EXPECT_EQ(5u, array(64)->cells[2].integer.low);
    ASSERT_EQ(2, array(128)->count);
    EXPECT_EQ("yz", std::string(array(128)->cells[1].slice.data, array(128)->cells[1].slice.length));
    EXPECT_EQ(0.5, array(192)->cells[0].real);
    // Packing the unpacked record gives protoc's bytes back.
    EXPECT_EQ(bytes, pack(p, record));
    pattern_close_arrays(p, record.data());
    // Closing also nulls the pointer in the record, so no slot refers to a freed array.
    EXPECT_EQ(nullptr, array(0));

    std::vector<char> empty(p->extent, 0);
    ASSERT_EQ(0, pattern_unpack(p, byte_slice{nullptr, 0}, empty.data()));
    // Absent lists still get an array with count 0, so the record can be packed without null
    // checks and needs closing like any other.
    EXPECT_EQ(0, slot<value_array*>(empty, 0)->count);
    EXPECT_EQ("", pack(p, empty));
    pattern_close_arrays(p, empty.data());
}

}  // namespace
