/*
 * Tests the wire layer from the bottom up: varints and zigzag values, the split of a buffer into
 * atoms, packed payloads, and the callback decoder that combines these with registered
 * descriptors. Cases are mainly tables of raw bytes with the expected values and return codes.
 * Contexts and arrays are closed after failures too, and the allocation count shows whether atoms
 * stayed in the inline array and whether a larger block was freed. Callback results are gathered
 * in a list and compared once decoding is over.
 */
#include "game/protobuf/ProtoPeer.h"
#include "game/protobuf/Protobuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;

uint64_t whole(const value_cell& c) { return uint64_t{c.integer.high} << 32 | c.integer.low; }

TEST(ProtoWire, VarintDecoding) {
    struct Case {
        Bytes in;
        uint64_t value;
        int used;
    };
    // 150 comes from 0x96 0x01 as 0x16 + (1 << 7). The decoder is given no length, so the caller
    // must make sure that a byte below 0x80, or ten bytes in all, can be read.
    const std::vector<Case> cases = {
        {{0x96, 0x01}, 150, 2},
        {{0x00}, 0, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, ~uint64_t{0}, 10},
        // Ten bytes that all continue: value 0, ten bytes used.
        {{0x80, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0, 10},
    };
    for (const Case& k : cases) {
        value_cell cell;
        EXPECT_EQ(k.used, varint_decode(k.in.data(), &cell));
        EXPECT_EQ(k.value, whole(cell));
    }
}

TEST(ProtoWire, VarintAndZigzagEncoding) {
    struct Case {
        uint64_t value;
        Bytes out;
    };
    // The low seven bits of 300 are 0x2c and go first with 0x80 set, giving 0xac; the rest is
    // 0x02. At seven bits a byte, 64 bits need ten bytes, hence the size of the output buffer.
    const std::vector<Case> cases = {
        {300, {0xAC, 0x02}},
        {0, {0x00}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {~uint64_t{0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& k : cases) {
        uint8_t out[10];
        const int n = varint_encode64(k.value, out);
        EXPECT_EQ(k.out, Bytes(out, out + n)) << k.value;
    }
    uint8_t out[10];
    // Zigzag maps -1 to 1, 1 to 2 and INT64_MIN to 2^64 - 1, so small magnitudes stay short and
    // the extreme takes all ten bytes.
    EXPECT_EQ(1, zigzag_encode32(-1, out));
    EXPECT_EQ(0x01, out[0]);
    EXPECT_EQ(1, zigzag_encode64(1, out));
    EXPECT_EQ(0x02, out[0]);
    EXPECT_EQ(10, zigzag_encode64(INT64_MIN, out));

    value_cell c{};
    c.integer.low = 1;
    zigzag_decode32(&c);
    EXPECT_EQ(0xFFFFFFFFu, c.integer.low);
    EXPECT_EQ(0xFFFFFFFFu, c.integer.high);
    // The previous call left the high half all ones, so both halves are set again before 2 is
    // decoded to 1.
    c.integer.low = 2;
    c.integer.high = 0;
    zigzag_decode32(&c);
    EXPECT_EQ(1u, c.integer.low);
    EXPECT_EQ(0u, c.integer.high);
    c.integer.low = 0xFFFFFFFFu;  // 2^64 - 1 zigzag-decodes to INT64_MIN
    c.integer.high = 0xFFFFFFFFu;
    zigzag_decode64(&c);
    EXPECT_EQ(uint64_t{1} << 63, whole(c));
}

// Bytes of a message with `fields` int32 fields numbered 1..fields.
std::string fieldsMessage(int fields) {
    std::string s;
    for (int i = 1; i <= fields; ++i) {
        // A key fits one byte only up to field 15, where it is 0x78. 16 << 3 is 0x80, which would
        // read as a varint that continues, so callers append higher fields by hand with two-byte
        // keys.
        s += static_cast<char>(i << 3);
        s += static_cast<char>(i);
    }
    return s;
}

TEST(ProtoWire, ContextSplitsAtomsInlineUpTo19) {
    const int32_t before = allocation_count;
    decode_context context;
    // Fields 16 to 19 bring in one atom of each wire type used here: 0x80 0x01 is 128, or 16 << 3,
    // and 0x89 0x01 is 137, or 17 << 3 | 1.
    const std::string nineteen = fieldsMessage(15) + std::string("\x80\x01\x05", 3) +  // field 16
                                 std::string("\x89\x01", 2) + "12345678" +             // field 17, fixed64
                                 std::string(
                                     "\x92\x01\x03"
                                     "abc",
                                     6) +  // field 18, bytes
                                 std::string("\x9d\x01", 2) +
                                 "wxyz";  // field 19, fixed32
    ASSERT_EQ(19, decode_context_open(&context, nineteen.data(), static_cast<int32_t>(nineteen.size())));
    EXPECT_EQ(context.inline_atoms, context.atoms);
    EXPECT_EQ(before, allocation_count);
    // What the two numbers of an atom mean depends on its wire type. For a length-delimited field
    // they are start and end offsets into the buffer; for fixed64 they are the low and high halves
    // of the value, little-endian, so "1234" gives 0x34333231. A fixed32 value is in the first.
    const wire_atom& bytes = context.atoms[17];
    EXPECT_EQ("abc", nineteen.substr(bytes.first, bytes.second - bytes.first));
    EXPECT_EQ(0x34333231u, context.atoms[16].first);
    EXPECT_EQ(0x38373635u, context.atoms[16].second);
    EXPECT_EQ(0x7a797877u, context.atoms[18].first);
    decode_context_close(&context);

    const std::string twenty =
        fieldsMessage(15) + std::string("\x80\x01\x01\x88\x01\x01\x90\x01\x01\x98\x01\x01\xa0\x01\x01", 15);
    ASSERT_EQ(20, decode_context_open(&context, twenty.data(), static_cast<int32_t>(twenty.size())));
    EXPECT_NE(context.inline_atoms, context.atoms);
    // One atom more than the inline array holds moves them to an allocated block. The loop below
    // checks that order and keys survived the move.
    EXPECT_EQ(64, context.capacity);
    for (int i = 0; i < 20; ++i) EXPECT_EQ((i + 1) << 3, context.atoms[i].wire_key);
    decode_context_close(&context);
    EXPECT_EQ(before, allocation_count);

    // 200 atoms grow the block 64 at a time.
    std::string many;
    for (int i = 0; i < 200; ++i) many += std::string("\x08\x01", 2);
    ASSERT_EQ(200, decode_context_open(&context, many.data(), static_cast<int32_t>(many.size())));
    // 192 is too few for 200 atoms, so the capacity ends at the next multiple of 64.
    EXPECT_EQ(256, context.capacity);
    decode_context_close(&context);
}

TEST(ProtoWire, MalformedBuffersFailToOpen) {
    struct Case {
        std::string bytes;
        int result;
    };
    // A bad first atom gives 0, the same as an empty buffer, while one good atom before the bad
    // one gives -1, so 0 does not prove that the buffer was empty. The length 80 80 80 80 10 is
    // 2^32, whose low half is 0; ff ff ff ff 07 is 2^31 - 1, which would overflow an int32 once an
    // offset is added.
    const std::vector<Case> cases = {
        {"", 0},
        {std::string("\x08\x01\x12\x05"
                     "abc",
                     7),
         -1},                         // length past the end
        {std::string("\x08", 1), 0},  // value missing
        {std::string("\x08\x01\x09"
                     "1234567",
                     10),
         -1},  // fixed64 short
        {std::string("\x08\x01\x0d"
                     "123",
                     6),
         -1},                                                              // fixed32 short
        {std::string("\x0b", 1), 0},                                       // group start
        {std::string("\x0c", 1), 0},                                       // group end
        {std::string("\x0e\x00", 2), 0},                                   // wire type 6
        {std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff", 10), 0},  // varint overruns
        {std::string("\x80\x80\x80\x80\x80\x01\x01", 7), 0},               // key beyond 32 bits
        {std::string("\x0a\x80\x80\x80\x80\x10", 6), 0},                   // length beyond 32 bits
        {std::string("\x0a\xff\xff\xff\xff\x07", 6), 0},                   // huge length
    };
    for (const Case& k : cases) {
        decode_context context;
        EXPECT_EQ(k.result, decode_context_open(&context, k.bytes.data(), static_cast<int32_t>(k.bytes.size())))
            << testing::PrintToString(k.bytes);
        // Runs after a failed open as well, so open has to leave the context in a state that close
        // accepts.
        decode_context_close(&context);
    }
}

TEST(ProtoWire, PackedPayloads) {
    struct Case {
        int type;
        std::string payload;
        int result;
        std::vector<uint64_t> values;
    };
    // The bytes are taken from memory, so these cases expect a little-endian host, the order used
    // on the wire.
    double d = 1.5;
    std::string oneDouble(reinterpret_cast<const char*>(&d), 8);
    float f = -2.25f;
    std::string oneFloat(reinterpret_cast<const char*>(&f), 4);
    // The result is the number of values, or -1. sint32 01 is -1, sign-extended over both halves,
    // and sint64 03 is -2, written as ~1. A string or message type fails because only scalar
    // numbers can be packed.
    const std::vector<Case> cases = {
        {TYPE_INT32, std::string("\x01\x96\x01\x7f", 4), 3, {1, 150, 127}},
        {TYPE_SINT32, std::string("\x01\x02", 2), 2, {~uint64_t{0}, 1}},
        {TYPE_SINT64, std::string("\x03", 1), 1, {~uint64_t{1}}},
        {TYPE_FIXED32, "abcd", 1, {0x64636261}},
        {TYPE_SFIXED64, "abcdefgh", 1, {0x6867666564636261}},
        {TYPE_DOUBLE, oneDouble + std::string(4, '\0'), -1, {}},  // 12 bytes
        {TYPE_FIXED32, "abcde", -1, {}},
        {TYPE_INT32, std::string("\x01\x80", 2), -1, {}},  // varint overruns the payload
        {TYPE_STRING, "abc", -1, {}},
        {TYPE_MESSAGE, "abc", -1, {}},
        {TYPE_INT32, "", 0, {}},
    };
    for (const Case& k : cases) {
        value_array array;
        value_array_open(&array, nullptr);
        EXPECT_EQ(k.result, unpack_packed(reinterpret_cast<const uint8_t*>(k.payload.data()),
                                          static_cast<int32_t>(k.payload.size()), k.type, &array))
            << k.type;
        // Cells are compared only after success; what a failed call leaves in the array is not
        // tested.
        if (k.result > 0) {
            ASSERT_EQ(k.values.size(), static_cast<size_t>(array.count));
            for (int32_t i = 0; i < array.count; ++i) EXPECT_EQ(k.values[i], whole(array.cells[i]));
        }
        value_array_close(&array);
    }
    value_array array;
    value_array_open(&array, nullptr);
    EXPECT_EQ(1, unpack_packed(reinterpret_cast<const uint8_t*>(oneDouble.data()), 8, TYPE_DOUBLE, &array));
    EXPECT_EQ(1.5, array.cells[0].real);
    // A second call on the same array appends: it returns its own count of 1 and puts the float,
    // widened to double, in cell 1.
    EXPECT_EQ(1, unpack_packed(reinterpret_cast<const uint8_t*>(oneFloat.data()), 4, TYPE_FLOAT, &array));
    EXPECT_EQ(-2.25, array.cells[1].real);
    value_array_close(&array);
}

// Holds copies of what a callback receives, so the checks can run after decoding without relying
// on the decoder's pointers.
struct Seen {
    int code;
    std::string typeName;
    std::string name;
    int32_t number;
    uint64_t value;
    std::string text;
};

// The user pointer must be the vector given to wire_decode. Null names and a null value turn into
// empty text and 0. Returning 0 lets decoding go on to the next value.
int record(void* user, int code, const char* typeName, const value_cell* value, int32_t number, const char* name) {
    Seen s{code, typeName ? typeName : "", name ? name : "", number, 0, ""};
    if (value) {
        s.value = whole(*value);
        // The repeated flag is masked off so that repeated and single values of a kind take the
        // same branch.
        const int base = code & ~CODE_REPEATED;
        if (base == CODE_STRING || base == CODE_BYTES || base == CODE_MESSAGE)
            s.text.assign(value->slice.data, value->slice.length);
        if (base == CODE_ENUM) s.text = value->e.name ? value->e.name : "(null)";
        // Scaled to a whole number, 0.5 becoming 50, so that reals fit the integer column.
        if (base == CODE_REAL) s.value = static_cast<uint64_t>(value->real * 100);
    }
    static_cast<std::vector<Seen>*>(user)->push_back(s);
    return 0;
}

TEST(ProtoWire, CallbackDecoderReportsEveryValue) {
    protobuf_test::Env env;
    const std::string bytes = protobuf_test::encode(
        "test_messages.proto", "test.Lists",
        "r_i32: 7 r_i32: -1 p_i32: [1, 2] r_s: 'x' p_color: [BLUE, RED] p_d: [0.5] p_s64: [-2] r_inner { id: 3 }");
    std::vector<Seen> seen;
    EXPECT_GT(wire_decode(env.env, "test.Lists", protobuf_test::sliceOf(bytes), record, &seen), 0);
    const int R = CODE_REPEATED;
    // Rows follow field numbers, the order protoc writes in, so r_inner comes before p_color
    // although it stands last in the text. A packed field gives one row per element: p_i32 is one
    // atom and fills two rows.
    const std::vector<std::tuple<int, std::string, std::string, uint64_t, std::string>> expected = {
        {CODE_INTEGER | R, "integer", "r_i32", 7, ""},
        {CODE_INTEGER | R, "integer", "r_i32", 0xFFFFFFFFu, ""},  // int32: the low half
        {CODE_INTEGER | R, "integer", "p_i32", 1, ""},
        {CODE_INTEGER | R, "integer", "p_i32", 2, ""},
        {CODE_STRING | R, "string", "r_s", 'x', "x"},
        {CODE_MESSAGE | R, "test.Inner", "r_inner", 0, std::string("\x08\x03", 2)},
        {CODE_ENUM | R, "test.Color", "p_color", 2, "BLUE"},
        {CODE_ENUM | R, "test.Color", "p_color", 0, "RED"},
        {CODE_REAL | R, "real", "p_d", 50, ""},
        {CODE_INT64 | R, "int64", "p_s64", static_cast<uint64_t>(-2), ""},
    };
    ASSERT_EQ(expected.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(std::get<0>(expected[i]), seen[i].code) << i;
        EXPECT_EQ(std::get<1>(expected[i]), seen[i].typeName) << i;
        EXPECT_EQ(std::get<2>(expected[i]), seen[i].name) << i;
        // Rows with text are compared by text alone, so their number, such as the 0 for r_inner,
        // is not checked.
        if (std::get<4>(expected[i]).empty())
            EXPECT_EQ(std::get<3>(expected[i]), seen[i].value) << i;
        else
            EXPECT_EQ(std::get<4>(expected[i]), seen[i].text) << i;
    }

    // Unknown numbers pass with a null name, coded by wire type.
    seen.clear();
    // The keys are fields 100 to 103 with wire types 0, 1, 2 and 5; a0 06 is 0x20 + (6 << 7) = 800
    // = 100 << 3. Literals are split where a hex escape would otherwise swallow the digits or
    // letters after it.
    const std::string unknown = "\xa0\x06\x05"s +
                                "\xa9\x06"
                                "12345678"s +
                                "\xb2\x06\x01z"s +
                                "\xbd\x06"
                                "abcd"s;
    EXPECT_EQ(4, wire_decode(env.env, "test.Empty", protobuf_test::sliceOf(unknown), record, &seen));
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(CODE_INTEGER, seen[0].code);
    EXPECT_EQ(CODE_FIXED64, seen[1].code);
    EXPECT_EQ(CODE_BYTES, seen[2].code);
    EXPECT_EQ("z", seen[2].text);
    EXPECT_EQ(CODE_FIXED32, seen[3].code);
    for (const Seen& s : seen) EXPECT_EQ("", s.name);
}

TEST(ProtoWire, CallbackDecoderFailures) {
    protobuf_test::Env env;
    std::vector<Seen> seen;
    EXPECT_EQ(-1, wire_decode(env.env, "test.Nope", protobuf_test::sliceOf("x"), record, &seen));
    EXPECT_STREQ("Proto not found", proto_env_last_error(env.env));
    EXPECT_EQ(0, wire_decode(env.env, "test.Lists", byte_slice{nullptr, 0}, record, &seen));
    EXPECT_TRUE(seen.empty());

    EXPECT_LT(
        wire_decode(env.env, "test.Lists", protobuf_test::sliceOf(std::string("\x08\x01\x1a\x09", 4)), record, &seen),
        0);
    EXPECT_STREQ("decode context error", proto_env_last_error(env.env));

    // A string field sent as a varint stops at that atom: complement of its index.
    seen.clear();
    // Atom 0 is reported before atom 1 fails, so the result is ~1 = -2 and one value has already
    // been delivered.
    EXPECT_EQ(~1, wire_decode(env.env, "test.Lists", protobuf_test::sliceOf(std::string("\x08\x01\x18\x01", 4)), record,
                              &seen));
    EXPECT_EQ(1u, seen.size());
    // A packed double payload of 12 bytes fails; an empty one gives nothing.
    seen.clear();
    // ~0 is -1, the same number an unknown message gives, so the result alone does not tell the
    // two apart.
    EXPECT_EQ(~0,
              wire_decode(env.env, "test.Lists",
                          protobuf_test::sliceOf(std::string("\x32\x0c", 2) + std::string(12, '\0')), record, &seen));
    // The result counts atoms, not values: one atom with an empty payload gives 1 and no callback.
    EXPECT_EQ(1, wire_decode(env.env, "test.Lists", protobuf_test::sliceOf(std::string("\x32\x00", 2)), record, &seen));
    EXPECT_TRUE(seen.empty());
}

}  // namespace
