/*
 * Exercises the conversions between UTF-8, UTF-16 and UTF-32 and the checks for legal UTF-8. Each
 * conversion moves the source and target cursors it is given, so the first test resets both before
 * it converts again. The result code tells why a conversion stopped and the cursors tell where.
 */
#include "foundation/base/ConvertUTF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace stage2d {
namespace {

// The cursors report where a conversion stopped: at the first unit of the
// character that stopped it, and just past the last unit written.
TEST(ConvertUTF, CursorsStopAtTheOffendingCharacter) {
    // E4 B8 AD is one three-byte character at offset 1. C0 80 at offset 4 is an overlong form of
    // U+0000, which strict mode refuses, so source stops at 4 with two units written.
    const uint8_t bytes[] = {'a', 0xE4, 0xB8, 0xAD, 0xC0, 0x80};
    const uint8_t* source = bytes;
    char16_t out[8];
    char16_t* target = out;
    EXPECT_EQ(convertUtf8ToUtf16(&source, bytes + sizeof(bytes), &target, out + 8, UtfMode::strict),
              UtfResult::illegalInput);
    EXPECT_EQ(source, bytes + 4);
    EXPECT_EQ(target, out + 2);

    source = bytes;
    target = out;
    // The end cuts E4 B8 AD after two bytes. Source stays on its first byte, so a caller can
    // resume there once the rest has arrived.
    EXPECT_EQ(convertUtf8ToUtf16(&source, bytes + 3, &target, out + 8, UtfMode::strict), UtfResult::truncatedInput);
    EXPECT_EQ(source, bytes + 1);

    source = bytes;
    target = out;
    EXPECT_EQ(convertUtf8ToUtf16(&source, bytes + 4, &target, out + 1, UtfMode::strict), UtfResult::outputFull);
    EXPECT_EQ(source, bytes + 1);
    EXPECT_EQ(target, out + 1);
}

TEST(ConvertUTF, SurrogatePairNeedsTwoFreeUnits) {
    // U+1F600 lies above U+FFFF and needs two UTF-16 units. With room for one, neither cursor
    // moves, so half a pair is never counted as output.
    const char32_t value[] = {0x1F600};
    const char32_t* source = value;
    char16_t out[2];
    char16_t* target = out;
    EXPECT_EQ(convertUtf32ToUtf16(&source, value + 1, &target, out + 1, UtfMode::strict), UtfResult::outputFull);
    EXPECT_EQ(source, value);
    EXPECT_EQ(target, out);
}

TEST(ConvertUTF, LenientModeKeepsLoneSurrogatesAndReplacesOutOfRange) {
    const char16_t lone[] = {0xDC00, 'a'};
    const char16_t* source16 = lone;
    char32_t out32[4];
    char32_t* target32 = out32;
    EXPECT_EQ(convertUtf16ToUtf32(&source16, lone + 2, &target32, out32 + 4, UtfMode::lenient), UtfResult::ok);
    EXPECT_EQ(out32[0], 0xDC00u);

    const char32_t values[] = {0x110000, 'b'};
    const char32_t* source32 = values;
    uint8_t out8[8];
    uint8_t* target8 = out8;
    // Written as U+FFFD, reported, and the conversion goes on.
    EXPECT_EQ(convertUtf32ToUtf8(&source32, values + 2, &target8, out8 + 8, UtfMode::lenient), UtfResult::illegalInput);
    EXPECT_EQ(target8 - out8, 4);
    EXPECT_EQ(0, std::memcmp(out8,
                             "\xEF\xBF\xBD"
                             "b",
                             4));
}

TEST(ConvertUTF, LegalitySingleSequences) {
    // The cases sit on the edges of the legal ranges: C1 would be overlong, E0 needs a second byte
    // of at least A0, ED one of at most 9F to keep surrogates out, F0 at least 90, and F4 at most
    // 8F to stay within U+10FFFF.
    struct Case {
        std::vector<uint8_t> bytes;
        bool legal;
    } cases[] = {
        {{0x41}, true},
        {{0xC2, 0x80}, true},
        {{0xC1, 0xBF}, false},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xE0, 0x9F, 0x80}, false},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false},
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF0, 0x8F, 0x80, 0x80}, false},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0x80}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLegalUtf8(c.bytes.data(), static_cast<int>(c.bytes.size())), c.legal)
            << testing::PrintToString(c.bytes);
    }
    const uint8_t truncated[] = {0xE4, 0xB8};
    EXPECT_FALSE(isLegalUtf8Sequence(truncated, truncated + 2));
    const uint8_t text[] = {'a', 0xC3, 0xA9, 0xFF};
    const uint8_t* cursor = text;
    EXPECT_FALSE(isLegalUtf8String(&cursor, text + 4));
    EXPECT_EQ(cursor, text + 3);
    // The length comes from the lead byte alone and does not imply legality: FC gives 6, and a
    // stray continuation byte gives 1.
    EXPECT_EQ(utf8SequenceLength(0xFC), 6);
    EXPECT_EQ(utf8SequenceLength(0x80), 1);
}

}  // namespace
}  // namespace stage2d
