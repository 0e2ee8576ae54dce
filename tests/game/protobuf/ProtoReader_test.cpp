/*
 * Checks reading of messages by field name, on input encoded by protoc and on hand-written wire
 * bytes for unusual or broken cases. The fixture owns the environment, the input bytes and the
 * readers it hands out, and the tests compare what the accessors give for present, absent,
 * repeated and badly encoded fields. After each test the readers go first, then the environment,
 * and the allocation count must be back where it began.
 */
#include "game/protobuf/ProtoPeer.h"
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using protobuf_test::encode;
using protobuf_test::sliceOf;

class ProtoReader : public ::testing::Test {
protected:
    // Readers are deleted while their environment still exists, and both are gone before the count
    // is compared, so a block still held shows up as a difference.
    void TearDown() override {
        for (rmessage* r : readers_) rmessage_delete(r);
        readers_.clear();
        env_.reset();
        EXPECT_EQ(before_, allocation_count) << "counted blocks leaked";
    }

    // The slice is taken from the stored copy, whose address a std::list keeps when more inputs
    // are added. Callers must not delete the result, since TearDown does; a null result is
    // returned untracked.
    rmessage* read(const char* message, const std::string& bytes) {
        inputs_.push_back(bytes);
        rmessage* r = rmessage_new(env(), message, sliceOf(inputs_.back()));
        if (r) readers_.push_back(r);
        return r;
    }

    proto_env* env() { return env_->env; }

    // Builds the string from the reported length, so bytes such as 00 01 survive the embedded NUL.
    // A null result becomes "(null)", which fails a comparison instead of crashing.
    std::string str(rmessage* r, const char* name, int32_t index = 0) {
        int32_t length = -1;
        const char* text = rmessage_string(r, name, index, &length);
        return text ? std::string(text, length) : "(null)";
    }

    // Joins the returned low half with the high half written through the pointer. The largest u64
    // has both halves 0xFFFFFFFF and so reads as -1.
    int64_t integer(rmessage* r, const char* name, int32_t index = 0) {
        uint32_t high = 0;
        const uint32_t low = rmessage_integer(r, name, index, &high);
        return static_cast<int64_t>(uint64_t{high} << 32 | low);
    }

private:
    // Members are initialised in order of declaration, so this must stay above env_, or the
    // environment's own blocks would count as part of the baseline.
    int32_t before_ = allocation_count;  // taken before the environment exists
    std::unique_ptr<protobuf_test::Env> env_ = std::make_unique<protobuf_test::Env>();
    std::vector<rmessage*> readers_;
    std::list<std::string> inputs_;
};

TEST_F(ProtoReader, EmptyBufferReadsDefaults) {
    rmessage* r = read("test.Scalars", "");
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(-5, integer(r, "def_i32"));
    EXPECT_EQ("BLUE", str(r, "def_color"));
    EXPECT_EQ(2, integer(r, "def_color"));
    EXPECT_EQ("", str(r, "s"));
    EXPECT_EQ(0.0, rmessage_real(r, "d", 0));
    EXPECT_EQ(0, rmessage_size(r, "i32"));

    // An absent sub-message is one cached reader showing defaults.
    rmessage* inner = rmessage_message(r, "inner", 0);
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(inner, rmessage_message(r, "inner", 0));
    // The parent here is another reader, so the cached default is shared between parents.
    EXPECT_EQ(inner, rmessage_message(read("test.Scalars", ""), "inner", 0));
    EXPECT_EQ("none", str(inner, "label"));
    EXPECT_EQ(0, integer(inner, "id"));
}

TEST_F(ProtoReader, ReadsProtocEncodedScalars) {
    rmessage* r =
        read("test.Scalars",
             encode("test_messages.proto", "test.Scalars",
                    "d: 1.25 f: -0.5 i64: -9000000000 u64: 18446744073709551615 i32: -7 fx64: 81985529216486895 "
                    "fx32: 4000000000 b: true s: 'h\\303\\251' by: '\\000\\001' u32: 4000000000 color: GREEN "
                    "sfx32: -2 sfx64: -3 s32: -100 s64: -123456789012 inner { id: 4 label: 'in' }"));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1.25, rmessage_real(r, "d", 0));
    EXPECT_EQ(-0.5, rmessage_real(r, "f", 0));
    EXPECT_EQ(-9000000000, integer(r, "i64"));
    EXPECT_EQ(-1, integer(r, "u64"));
    EXPECT_EQ(-7, integer(r, "i32"));
    EXPECT_EQ(81985529216486895, integer(r, "fx64"));
    EXPECT_EQ(4000000000, integer(r, "fx32"));
    EXPECT_EQ(1, integer(r, "b"));
    EXPECT_EQ("h\xc3\xa9", str(r, "s"));
    EXPECT_EQ("\0\1"s, str(r, "by"));
    EXPECT_EQ(4000000000, integer(r, "u32"));
    EXPECT_EQ("GREEN", str(r, "color"));
    EXPECT_EQ(1, integer(r, "color"));
    // Only the low 32 bits are compared, which leaves the high half open for this type; i32 and
    // s32 are checked as sign-extended 64-bit values.
    EXPECT_EQ(static_cast<uint32_t>(-2), static_cast<uint32_t>(integer(r, "sfx32")));
    EXPECT_EQ(-3, integer(r, "sfx64"));
    EXPECT_EQ(-100, integer(r, "s32"));
    EXPECT_EQ(-123456789012, integer(r, "s64"));
    rmessage* inner = rmessage_message(r, "inner", 0);
    EXPECT_EQ(4, integer(inner, "id"));
    EXPECT_EQ("in", str(inner, "label"));
    EXPECT_EQ(1, rmessage_size(r, "inner"));
}

TEST_F(ProtoReader, RepeatedAndPackedFields) {
    rmessage* r =
        read("test.Lists", encode("test_messages.proto", "test.Lists",
                                  "r_i32: 1 r_i32: 2 r_i32: 3 p_i32: [4, 5] r_s: 'a' r_s: '' r_inner { id: 1 } "
                                  "r_inner { label: 'x' } p_color: [GREEN, NEGATIVE] p_d: [1.5, 2.5] p_f: [0.25] "
                                  "p_s64: [-1, 1] p_b: [true, false, true] r_by: 'zz'"));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(3, rmessage_size(r, "r_i32"));
    EXPECT_EQ(3, integer(r, "r_i32", 2));
    EXPECT_EQ(2, rmessage_size(r, "p_i32"));
    EXPECT_EQ(5, integer(r, "p_i32", 1));
    // One byte without a NUL is copied with one; the empty payload reads empty.
    EXPECT_EQ(2, rmessage_size(r, "r_s"));
    int32_t length = -1;
    const char* a = rmessage_string(r, "r_s", 0, &length);
    EXPECT_EQ(1, length);
    // In the wire bytes 'a' is followed by 0x1a, the key of the next r_s, so a NUL here has to
    // come from a copy.
    EXPECT_EQ('\0', a[1]);
    EXPECT_EQ("", str(r, "r_s", 1));
    EXPECT_EQ(1, integer(rmessage_message(r, "r_inner", 0), "id"));
    EXPECT_EQ("x", str(rmessage_message(r, "r_inner", 1), "label"));
    EXPECT_EQ("none", str(rmessage_message(r, "r_inner", 0), "label"));
    EXPECT_EQ("NEGATIVE", str(r, "p_color", 1));
    EXPECT_EQ(-3, static_cast<int32_t>(integer(r, "p_color", 1)));
    EXPECT_EQ(2.5, rmessage_real(r, "p_d", 1));
    EXPECT_EQ(0.25, rmessage_real(r, "p_f", 0));
    EXPECT_EQ(-1, integer(r, "p_s64", 0));
    EXPECT_EQ(3, rmessage_size(r, "p_b"));
    EXPECT_EQ(0, integer(r, "p_b", 1));
    EXPECT_EQ("zz", str(r, "r_by"));
    // An index past the elements reads as the default.
    EXPECT_EQ(0, integer(r, "r_i32", 3));
    EXPECT_EQ(rmessage_message(read("test.Inner", ""), "nope", 0), nullptr);
}

TEST_F(ProtoReader, BothEncodingsOfRepeatedScalarsAreAccepted) {
    // r_i32 (not packed) sent packed, p_i32 (packed) sent as lone elements.
    rmessage* r = read("test.Lists", "\x0a\x02\x07\x08"s + "\x10\x09\x10\x0a"s);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2, rmessage_size(r, "r_i32"));
    EXPECT_EQ(8, integer(r, "r_i32", 1));
    EXPECT_EQ(2, rmessage_size(r, "p_i32"));
    EXPECT_EQ(10, integer(r, "p_i32", 1));
}

TEST_F(ProtoReader, SingularFieldSeenTwiceKeepsTheLast) {
    // 0x28 is 5 << 3, field 5 as a varint, sent as 1 and then as 2. The size stays 1 because the
    // second value replaces the first.
    rmessage* r = read("test.Scalars", "\x28\x01\x28\x02"s);
    EXPECT_EQ(2, integer(r, "i32"));
    EXPECT_EQ(1, rmessage_size(r, "i32"));
}

TEST_F(ProtoReader, FailuresAndTheirTexts) {
    EXPECT_EQ(nullptr, read("test.Nope", ""));
    EXPECT_STREQ("Proto not found", proto_env_last_error(env()));
    // 0x4a is field 9 with a length of 5, but one byte follows. A length past the end fails the
    // whole read, while the field-level errors below still give a reader.
    EXPECT_EQ(nullptr, read("test.Scalars", "\x4a\x05x"s));
    EXPECT_STREQ("rmessage decode context error", proto_env_last_error(env()));

    // Enum id the enum does not define.
    rmessage* r = read("test.Scalars", "\x70\x09"s);
    int32_t length = -1;
    EXPECT_EQ(nullptr, rmessage_string(r, "color", 0, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(9, integer(r, "color"));

    // A packed payload that is not a multiple of its width leaves the field absent.
    r = read("test.Lists",
             "\x32\x03"
             "abc"s);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0, rmessage_size(r, "p_d"));
    EXPECT_STREQ("rmessage decode packed data error", proto_env_last_error(env()));

    // A string sent as a varint is not stored.
    r = read("test.Scalars", "\x48\x01"s);
    EXPECT_EQ(0, rmessage_size(r, "s"));
    EXPECT_STREQ("rmessage decode data error", proto_env_last_error(env()));
    r = read("test.Lists", "\x18\x01"s);
    EXPECT_EQ(0, rmessage_size(r, "r_s"));
    EXPECT_STREQ("rmessage decode repeated data error", proto_env_last_error(env()));

    // A name that is no field.
    EXPECT_EQ(0, rmessage_size(r, "nope"));
    EXPECT_EQ(nullptr, rmessage_string(r, "nope", 0, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(nullptr, rmessage_message(r, "nope", 0));
    EXPECT_STREQ("Invalid key for sub-message", proto_env_last_error(env()));
    // Asking a number field for a sub-message gives nothing rather than a
    // reader over the wrong bytes.
    EXPECT_EQ(nullptr, rmessage_message(r, "r_i32", 0));
}

TEST_F(ProtoReader, DeepNestingIsCutOff) {
    // Node { next { next { ... } } } 150 levels deep.
    std::string bytes = "\x08\x01"s;
    // Builds from the inside out: each pass wraps the bytes so far as field 2 of a new node, the
    // first turning 08 01 into 08 01 12 02 08 01.
    for (int i = 0; i < 150; ++i) {
        uint8_t length[10];
        const int n = varint_encode32(static_cast<uint32_t>(bytes.size()), length);
        bytes = "\x08\x01\x12"s + std::string(reinterpret_cast<char*>(length), n) + bytes;
    }
    rmessage* r = read("test.Node", bytes);
    ASSERT_NE(nullptr, r);
    int depth = 0;
    // Walks by the count and not by the pointer, because an absent sub-message can still yield a
    // default reader. Of the 150 links 100 can be followed, and the cut does not fail the outer
    // read.
    while (rmessage_size(r, "next") == 1) {
        r = rmessage_message(r, "next", 0);
        ++depth;
    }
    EXPECT_EQ(100, depth);
}

// Descriptor sets are outside data: a hand-made one may give two fields of a
// message the same name, one singular and one repeated, or two repeated ones
// of different types. Each stored value must then stay with its own field.
std::string twinFieldsSet(proto_env* env) {
    // Uses the module's own writer, so env must already know the descriptor message types.
    // Sub-messages are made through their parents, and only the root is deleted.
    wmessage* set = wmessage_new(env, "google.protobuf.FileDescriptorSet");
    wmessage* file = wmessage_message(set, "file");
    wmessage_string(file, "name", "twin.proto", 0);
    wmessage_string(file, "package", "twin", 0);
    wmessage* m = wmessage_message(file, "message_type");
    wmessage_string(m, "name", "T", 0);
    struct Field {
        const char* name;
        int number;
        const char* label;
        const char* type;
    };
    const Field fields[] = {
        {"x", 1, "LABEL_OPTIONAL", "TYPE_INT32"},
        {"x", 2, "LABEL_REPEATED", "TYPE_INT32"},
        {"y", 3, "LABEL_REPEATED", "TYPE_MESSAGE"},
        {"y", 4, "LABEL_REPEATED", "TYPE_INT32"},
    };
    for (const Field& f : fields) {
        wmessage* w = wmessage_message(m, "field");
        wmessage_string(w, "name", f.name, 0);
        wmessage_integer(w, "number", static_cast<uint32_t>(f.number), 0);
        wmessage_string(w, "label", f.label, 0);
        wmessage_string(w, "type", f.type, 0);
        if (std::string(f.type) == "TYPE_MESSAGE") wmessage_string(w, "type_name", ".twin.T", 0);
    }
    const byte_slice bytes = wmessage_buffer(set);
    // The slice is just a pointer and a length, so the bytes are copied out before the writer is
    // deleted.
    std::string result(bytes.data, bytes.length);
    wmessage_delete(set);
    return result;
}

TEST_F(ProtoReader, FieldsSharingANameKeepTheirOwnValues) {
    // The set is a temporary that dies with this statement, so the call may use the slice only
    // while it runs.
    ASSERT_EQ(0, register_file_set(env(), sliceOf(twinFieldsSet(env()))));
    struct Case {
        std::string bytes;
        const char* name;
        int32_t size;
        int64_t last;
    };
    // In the first case index 1 must hold 8, with the singular 3 not counted. In the second, c1 82
    // 01 is 0x41 + 2 * 128 + 16384 = 16705, or 0x4141; looking up y must reach field 4, so the
    // size is 1 and not 2.
    const std::vector<Case> cases = {
        // x = 3 (singular), then x#2 = 7, 8 (repeated): the repeated field
        // must not take the singular value for an array.
        {"\x08\x03\x10\x07\x10\x08"s, "x", 2, 8},
        // y#3 a sub-message, then y#4 = 0x4141: the number must not join the
        // sub-messages, where it would read as a reader's address.
        {"\x1a\x00\x20\xc1\x82\x01"s, "y", 1, 0x4141},
    };
    for (const Case& k : cases) {
        rmessage* r = read("twin.T", k.bytes);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(k.size, rmessage_size(r, k.name)) << k.name;
        EXPECT_EQ(k.last, integer(r, k.name, k.size - 1)) << k.name;
        for (int32_t i = 0; i < k.size; ++i)
            EXPECT_EQ(nullptr, rmessage_message(r, k.name, i)) << "a number is no sub-message: " << k.name;
    }
}

TEST_F(ProtoReader, ReaderOwnsACopyWhenAsked) {
    std::string bytes = encode("test_messages.proto", "test.Scalars", "s: 'abc' by: 'xyz'");
    // Made directly and not through read(), so the test has to delete the reader itself for the
    // count in TearDown to match.
    rmessage* r = rmessage_new_copy(env(), "test.Scalars", sliceOf(bytes));
    ASSERT_NE(nullptr, r);
    // Overwrites the text at the same length, so a reader still looking at these bytes would give
    // '#' characters.
    bytes.assign(bytes.size(), '#');
    EXPECT_EQ("abc", str(r, "s"));
    EXPECT_EQ("xyz", str(r, "by"));
    rmessage_delete(r);
}

}  // namespace
