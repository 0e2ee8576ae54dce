/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 and the text helpers around them:
 * formatting, character classes, trimming, counting, an editable UTF-8 string and pointer-based
 * wrappers. The converters report ill-formed input through their bool result and leave the output
 * argument as it was. The tests rely on that by filling outputs with a marker word first. Helpers
 * without such a result answer bad input in their own ways, with a count of 0, an emptied string,
 * a null pointer or -1.
 */
#include "foundation/base/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

using namespace std::string_literals;

// The limit counts characters of the result: 102399 come through whole, and of 200000 only the
// first 102399 remain, with no error.
TEST(StringUtils, FormatIsCutAt102399Characters) {
    EXPECT_EQ(StringUtils::format("%d-%s", 42, "x"), "42-x");
    std::string exact(102399, 'a');
    EXPECT_EQ(StringUtils::format("%s", exact.c_str()), exact);
    std::string longer(200000, 'b');
    EXPECT_EQ(StringUtils::format("%s", longer.c_str()), std::string(102399, 'b'));
}

TEST(StringUtils, ToStringGivesDecimalText) {
    EXPECT_EQ(StringUtils::toString(-42), "-42");
    EXPECT_EQ(StringUtils::toString(7u), "7");
}

TEST(StringUtils, Utf8ToUtf16RejectsIllFormedInputAndLeavesOutputAlone) {
    const std::string rejected[] = {
        "\xC0\x80"s,              // overlong NUL
        "\xED\xA0\x80"s,          // encoded surrogate
        "\xF4\x90\x80\x80"s,      // above U+10FFFF
        "\x80"s,                  // stray continuation byte
        "ok\xE4\xB8"s,            // truncated at the end
        "\xF8\x88\x80\x80\x80"s,  // five-byte form
        "\xE0\x9F\xBF"s,          // overlong three-byte form
    };
    for (const std::string& bytes : rejected) {
        // The marker shows a partial write as well as a cleared output. The truncated input starts
        // with the valid letters "ok", so a converter that wrote as it went would leave those
        // behind.
        std::u16string out = u"kept";
        EXPECT_FALSE(StringUtils::UTF8ToUTF16(bytes, out)) << testing::PrintToString(bytes);
        EXPECT_EQ(out, u"kept");
        std::u32string out32 = U"kept";
        EXPECT_FALSE(StringUtils::UTF8ToUTF32(bytes, out32));
        EXPECT_EQ(out32, U"kept");
    }
}

TEST(StringUtils, RoundTripsBetweenTheThreeEncodings) {
    // Characters above U+FFFF need a surrogate pair in UTF-16. For U+1F600, subtracting 0x10000
    // leaves 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    // U+10FFFF is the last code point and gives the last pair, 0xDBFF 0xDFFF. The s suffix keeps
    // the text after an embedded NUL, which a plain literal would lose when made into a string.
    struct Case {
        std::string utf8;
        std::u16string utf16;
        std::u32string utf32;
    } cases[] = {
        {"", u"", U""},
        {"a\0b"s, u"a\0b"s, U"a\0b"s},           // embedded NULs convert too
        {"\xEF\xBB\xBF", u"\uFEFF", U"\uFEFF"},  // a BOM is just a character
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", U"\U0001F600"},
        {"\xE4\xB8\xAD\xC3\xA9", u"\u4E2D\u00E9", U"\u4E2D\u00E9"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", U"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        // Outputs start non-empty because a successful conversion must replace the old content,
        // not append to it. The later calls reuse the same strings, which by then hold the
        // expected text, so appending would double it.
        std::u16string u16 = u"old";
        std::u32string u32 = U"old";
        std::string u8 = "old";
        ASSERT_TRUE(StringUtils::UTF8ToUTF16(c.utf8, u16));
        EXPECT_EQ(u16, c.utf16);
        ASSERT_TRUE(StringUtils::UTF8ToUTF32(c.utf8, u32));
        EXPECT_EQ(u32, c.utf32);
        ASSERT_TRUE(StringUtils::UTF16ToUTF8(c.utf16, u8));
        EXPECT_EQ(u8, c.utf8);
        ASSERT_TRUE(StringUtils::UTF16ToUTF32(c.utf16, u32));
        EXPECT_EQ(u32, c.utf32);
        ASSERT_TRUE(StringUtils::UTF32ToUTF8(c.utf32, u8));
        EXPECT_EQ(u8, c.utf8);
        ASSERT_TRUE(StringUtils::UTF32ToUTF16(c.utf32, u16));
        EXPECT_EQ(u16, c.utf16);
    }
}

TEST(StringUtils, Utf16AndUtf32RejectSurrogatesAndOutOfRangeValues) {
    // One string serves the five failing calls and is compared once after them, so a write by any
    // of them shows up there.
    std::string u8 = "kept";
    EXPECT_FALSE(StringUtils::UTF16ToUTF8(u"a\xD83D"s, u8));  // lone high at the end
    EXPECT_FALSE(StringUtils::UTF16ToUTF8(u"\xD83Dx"s, u8));  // high without low
    EXPECT_FALSE(StringUtils::UTF16ToUTF8(u"\xDE00"s, u8));   // lone low
    EXPECT_FALSE(StringUtils::UTF32ToUTF8(U"\x110000"s, u8));
    // A surrogate value fits in a char32_t but is not a character by itself, so UTF-32 input
    // holding one is refused just like a value above 0x10FFFF.
    EXPECT_FALSE(StringUtils::UTF32ToUTF8(std::u32string(1, char32_t(0xD800)), u8));
    EXPECT_EQ(u8, "kept");
    std::u16string u16 = u"kept";
    EXPECT_FALSE(StringUtils::UTF32ToUTF16(U"\x110000"s, u16));
    EXPECT_FALSE(StringUtils::UTF32ToUTF16(std::u32string(1, char32_t(0xDC00)), u16));
    EXPECT_EQ(u16, u"kept");
}

// The two classes are tested independently, and U+3000 belongs to both. Zero-width U+200B and
// U+FEFF are not spaces although their neighbour U+200A is. The CJK class also takes in Hangul
// U+AC00 and U+1F600, but not U+FF01 or U+1F683.
TEST(StringUtils, SpaceAndCjkClasses) {
    struct Case {
        char32_t ch;
        bool space;
        bool cjk;
    } cases[] = {
        {0x0009, true, false},   {0x0020, true, false},  {0x0085, true, false},  {0x200A, true, false},
        {0x200B, false, false},  {0x180E, false, false}, {0xFEFF, false, false}, {0x3000, true, true},
        {0x4E2D, false, true},   {0x1F600, false, true}, {0xFF01, false, false}, {0xAC00, false, true},
        {0x1F683, false, false}, {'a', false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtils::isUnicodeSpace(c.ch), c.space) << std::hex << uint32_t(c.ch);
        EXPECT_EQ(StringUtils::isCJKUnicode(c.ch), c.cjk) << std::hex << uint32_t(c.ch);
    }
}

TEST(StringUtils, TrimTrailingSpacesOnly) {
    struct Case {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"a b  ", u"a b"}, {u"   ", u""}, {u" a", u" a"}, {u"", u""}, {u"a\u3000\t", u"a"},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> units(c.in.begin(), c.in.end());
        StringUtils::trimTrailingSpaces16(units);
        EXPECT_EQ(std::u16string(units.begin(), units.end()), c.out);
        // The inputs stay below U+10000, so one UTF-16 unit widens to one UTF-32 unit and the two
        // trimmed lengths can be compared directly.
        std::vector<char32_t> wide(c.in.begin(), c.in.end());
        StringUtils::trimTrailingSpaces32(wide);
        EXPECT_EQ(wide.size(), c.out.size());
    }
    // With no differing unit to point at, the index is the largest 32-bit unsigned value; 0 cannot
    // serve, because it is a real answer on the next line.
    EXPECT_EQ(StringUtils::lastIndexNotEqual16({}, u' '), 0xFFFFFFFFu);
    EXPECT_EQ(StringUtils::lastIndexNotEqual16({u'a', u' ', u' '}, u' '), 0u);
}

// Counting stops at a NUL, so "a\0b" gives 1. Ill-formed text gives 0 as a whole: "ab" followed by
// a cut sequence is 0, not 2.
TEST(StringUtils, CharacterCount) {
    struct Case {
        std::string text;
        int64_t count;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"a\0b"s, 1}, {"h\xC3\xA9llo", 5}, {"ab\xE4\xB8", 0}, {"\xC0\x80", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtils::getCharacterCountInUTF8String(c.text), c.count) << testing::PrintToString(c.text);
    }
}

TEST(StringUTF8, EditsWholeCharacters) {
    StringUtils::StringUTF8 s("h\xC3\xA9llo");  // five characters, six bytes
    EXPECT_EQ(s.length(), 5u);
    // Valid positions for deletion are 0 to 4 here. Insertion also accepts the length itself,
    // which appends, as the call at 4 on the four-character "hllo" shows.
    EXPECT_FALSE(s.deleteChar(5));
    EXPECT_TRUE(s.deleteChar(1));
    EXPECT_EQ(s.getAsCharSequence(), "hllo");
    EXPECT_TRUE(s.insert(4, "\xE4\xB8\xAD"));
    EXPECT_EQ(s.getAsCharSequence(), "hllo\xE4\xB8\xAD");
    EXPECT_FALSE(s.insert(7, "x"));
    // Source and target are the same object, so the text must be read in full before it changes: 5
    // characters become 10.
    EXPECT_TRUE(s.insert(0, s));  // into itself
    EXPECT_EQ(s.length(), 10u);
    // A true result only says that the position was valid; ill-formed text inserts nothing. Given
    // to replace, the same text empties the string.
    EXPECT_TRUE(s.insert(0, "\xC0\x80"));  // ill formed: nothing inserted
    EXPECT_EQ(s.length(), 10u);
    s.replace("\xC0\x80");
    EXPECT_EQ(s.length(), 0u);
    // Unlike the converters, which carry NULs through, replace keeps only what stands before the
    // first one.
    s.replace("ab\0cd"s);
    EXPECT_EQ(s.getAsCharSequence(), "ab");
}

TEST(StringUtils, LegacyWrappers) {
    int units = -1;
    // A length of -1 has the wrapper find the end of the text itself. The returned array belongs
    // to the caller and must be freed with delete[], as is the one converted back below.
    unsigned short* utf16 = legacy_utf8_to_utf16("h\xC3\xA9", -1, &units);
    ASSERT_NE(utf16, nullptr);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(legacy_utf16_length(utf16), 2);
    char* back = legacy_utf16_to_utf8(utf16, -1, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "h\xC3\xA9");
    delete[] back;
    delete[] utf16;
    EXPECT_EQ(legacy_utf8_to_utf16("\xC0\x80"), nullptr);
    EXPECT_EQ(legacy_utf8_to_utf16(nullptr), nullptr);
    EXPECT_EQ(legacy_utf16_length(nullptr), -1);
    EXPECT_EQ(legacy_utf8_length(nullptr, 0), -1);
    EXPECT_EQ(legacy_utf8_length("h\xC3\xA9", 0), 2);
    std::vector<unsigned short> padded{'a', ' ', ' '};
    legacy_trim_trailing_spaces(&padded);
    EXPECT_EQ(padded.size(), 1u);
}

}  // namespace
}  // namespace stage2d
