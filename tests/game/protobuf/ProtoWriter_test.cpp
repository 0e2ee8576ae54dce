/*
 * Drives the message writer and compares the exact wire bytes it produces for scalars, strings,
 * packed lists and nested messages. The fixture owns one environment per test and collects the
 * writers opened through its helper. A test fills fields by name, takes the buffer as a string and
 * compares it with bytes worked out by hand, beginning with the field tag. Failing calls are
 * checked by return value and mostly also by the last error kept in the environment. Teardown
 * frees the writers, then the environment, and only then compares the count of allocated blocks.
 */
#include "game/protobuf/ProtoPeer.h"
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace std::string_literals;

class ProtoWriter : public ::testing::Test {
protected:
    void TearDown() override {
        for (wmessage* w : writers_) wmessage_delete(w);
        writers_.clear();
        env_.reset();
        EXPECT_EQ(before_, allocation_count) << "counted blocks leaked";
    }

    // A null from an unknown message type is passed on but not stored. Sub-messages from
    // wmessage_message are not put in this list, so the block count in TearDown also covers their
    // release along with the rest.
    wmessage* writer(const char* message) {
        wmessage* w = wmessage_new(env(), message);
        if (w) writers_.push_back(w);
        return w;
    }

    static std::string bytes(wmessage* w) {
        const byte_slice b = wmessage_buffer(w);
        return std::string(b.data, b.length);
    }

    proto_env* env() { return env_->env; }

private:
    // Declared before env_ because members are initialised in declaration order: the count has to
    // be taken before the environment allocates its blocks.
    int32_t before_ = allocation_count;
    std::unique_ptr<protobuf_test::Env> env_ = std::make_unique<protobuf_test::Env>();
    std::vector<wmessage*> writers_;
};

TEST_F(ProtoWriter, ScalarEncodings) {
    // low and high are the two halves of one 64-bit value, so a negative 32-bit number is passed
    // sign-extended, with 0xFFFFFFFF in high.
    struct Case {
        const char* field;
        uint32_t low, high;
        std::string expected;
    };
    // Each expected string is tag, then value. For u32 300 the tag is 13 << 3 = 0x68; the low
    // seven bits of 300 are 0x2c, stored as 0xac with the continuation bit, and the remaining 2
    // follows. Zigzag fields stay short for small negatives: s64 -2 becomes 3, while i32 -1 takes
    // ten bytes.
    const std::vector<Case> cases = {
        {"i32", 0xFFFFFFFF, 0xFFFFFFFF, "\x28\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s},
        {"s32", 0xFFFFFFFF, 0xFFFFFFFF, "\x88\x01\x01"s},
        {"s64", 0xFFFFFFFE, 0xFFFFFFFF, "\x90\x01\x03"s},
        {"u32", 300, 0, "\x68\xac\x02"s},
        {"b", 1, 0, "\x40\x01"s},
        {"fx32", 0x04030201, 0, "\x3d\x01\x02\x03\x04"s},
        {"sfx64", 0x04030201, 0x08070605, "\x81\x01\x01\x02\x03\x04\x05\x06\x07\x08"s},
        {"u64", 0xFFFFFFFF, 0xFFFFFFFF, "\x20\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s},
        {"color", 2, 0, "\x70\x02"s},
        {"i32", 0, 0, ""},  // optional field at its default
        {"def_i32", 0xFFFFFFFB, 0xFFFFFFFF, ""},
        {"def_color", 2, 0, ""},  // enum compared by id
        {"s", 5, 0, ""},          // an integer into a string field writes nothing
    };
    for (const Case& k : cases) {
        // A new writer per case keeps the buffer down to that one field. The call returns 0 even
        // where nothing is written.
        wmessage* w = writer("test.Scalars");
        EXPECT_EQ(0, wmessage_integer(w, k.field, k.low, k.high)) << k.field;
        EXPECT_EQ(k.expected, bytes(w)) << k.field;
    }
    wmessage* w = writer("test.Required");
    wmessage_integer(w, "id", 0, 0);
    wmessage_integer(w, "opt", 0, 0);
    EXPECT_EQ("\x08\x00"s, bytes(w)) << "a required field is written even at its default";

    w = writer("test.Scalars");
    wmessage_real(w, "d", 1.5);
    wmessage_real(w, "f", -2.0);
    wmessage_real(w, "d", 0.0);  // default
    // A real value for an integer field adds no bytes, so only d and f appear below.
    wmessage_real(w, "i32", 3.0);
    // The expected payloads are copied from the host's memory, which equals the wire form on a
    // little-endian machine.
    double d = 1.5;
    float f = -2.0f;
    EXPECT_EQ(
        "\x09"s + std::string(reinterpret_cast<char*>(&d), 8) + "\x15"s + std::string(reinterpret_cast<char*>(&f), 4),
        bytes(w));
}

TEST_F(ProtoWriter, Strings) {
    wmessage* w = writer("test.Scalars");
    EXPECT_EQ(0, wmessage_string(w, "s", "abc", 3));
    EXPECT_EQ(0, wmessage_string(w, "s", "", 0));  // default: nothing
    // The explicit length 2 carries the NUL byte along; the payload is not cut at the first zero.
    EXPECT_EQ(0, wmessage_string(w, "by", "\0x", 2));
    EXPECT_EQ(0, wmessage_string(w, "color", "GREEN", 5));
    EXPECT_EQ(0, wmessage_string(w, "def_color", "BLUE", 4));  // default name
    EXPECT_EQ(0, wmessage_string(w, "i32", "7", 1));           // not a string field: nothing
    EXPECT_EQ(-1, wmessage_string(w, "color", "PURPLE", 6));
    EXPECT_STREQ("wmessage_string invalid enum", proto_env_last_error(env()));
    EXPECT_EQ(0, wmessage_string(w, "color", "GREENISH", 5)) << "the text is taken at its length";
    // "abc" is a separate literal because a and b are hex digits and would otherwise be read as
    // part of the \x03 escape. The rejected PURPLE leaves no bytes behind, so the two color
    // entries come from GREEN and from the first five letters of GREENISH.
    EXPECT_EQ(
        "\x4a\x03"
        "abc"s +
            "\x62\x02\x00x"s + "\x70\x01"s + "\x70\x01"s,
        bytes(w));

    wmessage* inner = writer("test.Inner");
    EXPECT_EQ(0, wmessage_string(inner, "label", "none", 4));  // default text
    // A mere prefix of the default text is not the default, so it is written.
    EXPECT_EQ(0, wmessage_string(inner, "label", "non", 3));
    EXPECT_EQ("\x12\x03non"s, bytes(inner));

    EXPECT_EQ(-1, wmessage_string(w, "nope", "x", 1));
    // Error texts are compared in full, spelling included, so changing a message in the writer
    // means changing it here.
    EXPECT_STREQ("wmessage_string query key error", proto_env_last_error(env()));
    EXPECT_EQ(-1, wmessage_integer(w, "nope", 1, 0));
    EXPECT_STREQ("wmessage_interger query key error", proto_env_last_error(env()));
    EXPECT_EQ(-1, wmessage_real(w, "nope", 1));
    EXPECT_STREQ("wmessage_real query key error", proto_env_last_error(env()));
    EXPECT_EQ(nullptr, wmessage_message(w, "nope"));
    EXPECT_STREQ("wmessage_message query key error", proto_env_last_error(env()));
    EXPECT_EQ(nullptr, wmessage_message(w, "i32")) << "a number field has no sub-message";
    EXPECT_EQ(nullptr, wmessage_new(env(), "test.Nope"));
}

TEST_F(ProtoWriter, PackedFields) {
    wmessage* w = writer("test.Lists");
    // The values take one byte each, so the payload must close up against the shorter length
    // prefix without a gap.
    for (int i = 0; i < 100; ++i) wmessage_integer(w, "p_i32", 1, 0);
    // Provisional length 200 (two bytes), final 100 (one byte).
    EXPECT_EQ("\x12\x64"s + std::string(100, '\x01'), bytes(w));

    w = writer("test.Lists");
    // Three floats of four bytes each give the length 12, or 0x0c.
    for (float x : {1.0f, 2.0f, 3.0f}) wmessage_real(w, "p_f", x);
    std::string floats;
    for (float x : {1.0f, 2.0f, 3.0f}) floats.append(reinterpret_cast<const char*>(&x), 4);
    EXPECT_EQ("\x3a\x0c"s + floats, bytes(w));

    // A payload longer than its estimate moves the other way.
    w = writer("test.Lists");
    // Zigzag turns -2^31 into 2^32 - 1, which needs 32 bits and so five groups of seven. Thirty of
    // them make 150 bytes, whose length prefix is 0x96 0x01.
    for (int i = 0; i < 30; ++i) wmessage_integer(w, "p_s64", 0x80000000u, 0xFFFFFFFF);  // -2^31: five bytes each
    const std::string out = bytes(w);
    ASSERT_EQ(3u + 150u, out.size());
    EXPECT_EQ("\x42\x96\x01"s, out.substr(0, 3));
    rmessage* r = rmessage_new(env(), "test.Lists", protobuf_test::sliceOf(out));
    EXPECT_EQ(30, rmessage_size(r, "p_s64"));
    uint32_t high = 0;
    // Reading the last element shows that the moved payload is intact to its end.
    EXPECT_EQ(0x80000000u, rmessage_integer(r, "p_s64", 29, &high));
    EXPECT_EQ(0xFFFFFFFFu, high);
    // Readers are not tracked by the fixture, so the test releases this one itself.
    rmessage_delete(r);

    w = writer("test.Lists");
    EXPECT_EQ(0, wmessage_string(w, "p_color", "BLUE", 4));
    EXPECT_EQ(-1, wmessage_string(w, "p_color", "PINK", 4));
    EXPECT_STREQ("wmessage_string packed invalid enum", proto_env_last_error(env()));
    EXPECT_EQ(0, wmessage_string(w, "p_i32", "x", 1)) << "strings go only to packed enums";
    EXPECT_EQ("\x2a\x01\x02"s, bytes(w));
}

TEST_F(ProtoWriter, SubMessagesFollowDirectAndPackedFields) {
    // The first r_inner is opened before the other fields are written, yet the expected bytes put
    // r_i32 and p_i32 ahead of it. The two sub-messages keep the order in which they were opened,
    // and the parent stays writable while they are open.
    wmessage* w = writer("test.Lists");
    wmessage* first = wmessage_message(w, "r_inner");
    wmessage_integer(first, "id", 5, 0);
    wmessage_integer(w, "r_i32", 9, 0);
    wmessage_integer(w, "p_i32", 3, 0);
    wmessage* second = wmessage_message(w, "r_inner");
    wmessage_string(second, "label", "q", 1);
    const std::string expected = "\x08\x09"s + "\x12\x01\x03"s + "\x22\x02\x08\x05"s + "\x22\x03\x12\x01q"s;
    EXPECT_EQ(expected, bytes(w));
    EXPECT_EQ(expected, bytes(w)) << "serialising again appends nothing twice";
}

}  // namespace
