/*
 * Converts text between UTF-8, UTF-16 and UTF-32, classifies and trims spaces, and edits UTF-8
 * text by whole characters. The six conversions share convertWhole, which supplies the working
 * buffer and hands over output only on success. StringUTF8 stores one small string per character,
 * filled by splitCharacters, so its positions count characters, not bytes. The legacy functions
 * offer similar operations on unsigned short units and plain pointers; where one returns an array,
 * the caller owns it.
 */
#include "foundation/base/StringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/base/ConvertUTF.h"

namespace stage2d {
namespace StringUtils {

namespace {

constexpr std::size_t kFormatBufferSize = 100 * 1024;

// UTF-8 units are read as unsigned bytes.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint8_t* bytesOf(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }
const char16_t* bytesOf(const std::u16string& s) { return s.data(); }
char16_t* bytesOf(std::u16string& s) { return s.data(); }
const char32_t* bytesOf(const std::u32string& s) { return s.data(); }
char32_t* bytesOf(std::u32string& s) { return s.data(); }

// One conversion over the whole input into a working string sized for the
// worst case (so the output can never be full), committed only on success.
template <typename From, typename To, typename Convert>
bool convertWhole(const From& from, To& to, std::size_t unitsPerInput, Convert convert) {
    // Empty input succeeds without calling the converter and clears whatever the output held
    // before.
    if (from.empty()) {
        to.clear();
        return true;
    }
    // For example, the two bytes of U+00E9 going to UTF-16 get 2 * 2 = 4 units here; the converter
    // advances target by one, and the resize below cuts the string to that one unit.
    To working(from.size() * unitsPerInput, typename To::value_type{});
    auto source = bytesOf(from);
    auto sourceEnd = source + from.size();
    auto target = bytesOf(working);
    auto targetStart = target;
    auto targetEnd = target + working.size();
    // Strict mode makes ill-formed input an error; returning here leaves the caller's output as it
    // was.
    if (convert(&source, sourceEnd, &target, targetEnd, UtfMode::strict) != UtfResult::ok) {
        return false;
    }
    working.resize(static_cast<std::size_t>(target - targetStart));
    to = std::move(working);
    return true;
}

// Works on single units, which is enough for UTF-16 too: every space in isUnicodeSpace is below
// 0x10000, and no surrogate half matches one. A text of spaces only becomes empty.
template <typename CharT>
void trimTrailing(std::vector<CharT>& str) {
    std::size_t end = str.size();
    while (end > 0 && isUnicodeSpace(static_cast<char32_t>(str[end - 1]))) {
        --end;
    }
    str.erase(str.begin() + static_cast<std::ptrdiff_t>(end), str.end());
}

// Characters of a text up to its first NUL; none when it is ill formed.
StringUTF8::CharUTF8Store splitCharacters(const std::string& text) {
    StringUTF8::CharUTF8Store characters;
    // The whole text is checked before the loop, which relies on that: it steps by the length each
    // lead byte announces, and a false length could carry it past the terminator.
    if (text.empty() || utf8CharacterCount(text.c_str()) == 0) {
        return characters;
    }
    const char* p = text.c_str();
    while (*p != '\0') {
        int length = utf8SequenceLength(static_cast<uint8_t>(*p));
        characters.push_back(StringUTF8::Character{std::string(p, static_cast<std::size_t>(length))});
        p += length;
    }
    return characters;
}

}  // namespace

// Output beyond 102,399 bytes is cut, as vsnprintf keeps the last byte of the buffer for the
// terminator. A failed allocation gives an empty string.
std::string format(const char* format, ...) {
    char* buffer = static_cast<char*>(std::malloc(kFormatBufferSize));
    if (buffer == nullptr) {
        return std::string();
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    std::string result(buffer);
    std::free(buffer);
    return result;
}

// Zero-width characters such as U+200B do not count as spaces; the range that starts at 0x2000
// ends just before it.
bool isUnicodeSpace(char32_t ch) {
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

bool isCJKUnicode(char32_t ch) {
    return (ch >= 0x4E00 && ch <= 0x9FBF) || (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x30FF) ||
           (ch >= 0x3100 && ch <= 0x31BF) || (ch >= 0xAC00 && ch <= 0xD7AF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
           (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0x31C0 && ch <= 0x4DFF) || (ch >= 0x1F004 && ch <= 0x1F682);
}

// UINT32_MAX means there is no such unit: the vector is empty or holds nothing but c. For {a, b,
// c, c} and c, the walk from the end stops at b and returns 1.
uint32_t lastIndexNotEqual16(const std::vector<char16_t>& str, char16_t c) {
    for (std::size_t i = str.size(); i > 0; --i) {
        // The index runs one ahead of the unit it tests, so the unsigned counter can stop at 0
        // without wrapping.
        if (str[i - 1] != c) {
            return static_cast<uint32_t>(i - 1);
        }
    }
    return UINT32_MAX;
}

void trimTrailingSpaces16(std::vector<char16_t>& str) { trimTrailing(str); }
void trimTrailingSpaces32(std::vector<char32_t>& str) { trimTrailing(str); }

bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16) {
    return convertWhole(utf8, outUtf16, 2, convertUtf8ToUtf16);
}
bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32) {
    return convertWhole(utf8, outUtf32, 1, convertUtf8ToUtf32);
}
bool UTF16ToUTF8(const std::u16string& utf16, std::string& outUtf8) {
    return convertWhole(utf16, outUtf8, 4, convertUtf16ToUtf8);
}
bool UTF16ToUTF32(const std::u16string& utf16, std::u32string& outUtf32) {
    return convertWhole(utf16, outUtf32, 1, convertUtf16ToUtf32);
}
bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8) {
    return convertWhole(utf32, outUtf8, 4, convertUtf32ToUtf8);
}
bool UTF32ToUTF16(const std::u32string& utf32, std::u16string& outUtf16) {
    return convertWhole(utf32, outUtf16, 2, convertUtf32ToUtf16);
}

std::vector<char16_t> toChar16Vector(const std::u16string& utf16) {
    return std::vector<char16_t>(utf16.begin(), utf16.end());
}

int64_t getCharacterCountInUTF8String(const std::string& utf8) { return utf8CharacterCount(utf8.c_str()); }

StringUTF8::StringUTF8(const std::string& newStr) { replace(newStr); }

// Text that is ill formed leaves the object empty rather than keeping its old characters.
void StringUTF8::replace(const std::string& newStr) { _str = splitCharacters(newStr); }

std::string StringUTF8::getAsCharSequence() const {
    std::string result;
    for (const Character& ch : _str) {
        result += ch._char;
    }
    return result;
}

// Removes a whole character, however many bytes it takes; a position at or past the end changes
// nothing and returns false.
bool StringUTF8::deleteChar(std::size_t pos) {
    if (pos >= _str.size()) {
        return false;
    }
    _str.erase(_str.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

// Ill-formed text splits into no characters, so nothing is inserted, yet the result is still true
// when pos is in range.
bool StringUTF8::insert(std::size_t pos, const std::string& insertStr) {
    StringUTF8 other;
    other._str = splitCharacters(insertStr);
    return insert(pos, other);
}

bool StringUTF8::insert(std::size_t pos, const StringUTF8& insertStr) {
    // A position equal to the size is allowed and appends.
    if (pos > _str.size()) {
        return false;
    }
    // Copied first: inserting a string into itself must read the old content.
    CharUTF8Store copy = insertStr._str;
    _str.insert(_str.begin() + static_cast<std::ptrdiff_t>(pos), copy.begin(), copy.end());
    return true;
}

}  // namespace StringUtils

// Counts units, not characters, so a surrogate pair counts as two; null gives -1.
int legacy_utf16_length(const unsigned short* text) {
    if (text == nullptr) {
        return -1;
    }
    int length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

void legacy_trim_trailing_spaces(std::vector<unsigned short>* units) {
    if (units == nullptr) {
        return;
    }
    std::vector<char16_t> copy(units->begin(), units->end());
    StringUtils::trimTrailingSpaces16(copy);
    // Trimming only takes units off the end, so shortening the original to the copy's size gives
    // the same content without copying back.
    units->resize(copy.size());
}

bool legacy_is_space(unsigned short ch) { return StringUtils::isUnicodeSpace(ch); }

bool legacy_is_cjk(unsigned short ch) { return StringUtils::isCJKUnicode(ch); }

int64_t legacy_utf8_length(const char* text, int max) {
    if (text == nullptr) {
        return -1;
    }
    return utf8CharacterCount(text);
}

uint32_t legacy_last_index_not_char(const std::vector<unsigned short>& str, unsigned short c) {
    std::vector<char16_t> copy(str.begin(), str.end());
    return StringUtils::lastIndexNotEqual16(copy, c);
}

std::vector<unsigned short> legacy_utf16_units_from_text(const unsigned short* text) {
    std::vector<unsigned short> units;
    if (text != nullptr) {
        for (const unsigned short* p = text; *p != 0; ++p) {
            units.push_back(*p);
        }
    }
    return units;
}

// A length of -1 reads up to the terminator; otherwise it is a count of bytes. The caller frees
// the result with delete[]. Null input, ill-formed text or a failed allocation returns null and
// leaves outLength untouched.
unsigned short* legacy_utf8_to_utf16(const char* text, int length, int* outLength) {
    if (text == nullptr || length < -1) {
        return nullptr;
    }
    std::string utf8 = length == -1 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    std::u16string utf16;
    if (!StringUtils::UTF8ToUTF16(utf8, utf16)) {
        return nullptr;
    }
    auto* result = new (std::nothrow) unsigned short[utf16.size() + 1];
    if (result == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        result[i] = utf16[i];
    }
    // The terminator takes the extra unit allocated above and is not counted in outLength.
    result[utf16.size()] = 0;
    if (outLength != nullptr) {
        *outLength = static_cast<int>(utf16.size());
    }
    return result;
}

// A negative length measures the text up to its zero unit. The result is terminated and must be
// freed with delete[]; null input, ill-formed UTF-16 or a failed allocation gives null.
char* legacy_utf16_to_utf8(const unsigned short* text, int length, long* unitsRead, long* bytesWritten) {
    if (text == nullptr) {
        return nullptr;
    }
    std::size_t count =
        length < 0 ? static_cast<std::size_t>(legacy_utf16_length(text)) : static_cast<std::size_t>(length);
    std::u16string utf16(text, text + count);
    std::string utf8;
    if (!StringUtils::UTF16ToUTF8(utf16, utf8)) {
        return nullptr;
    }
    auto* result = new (std::nothrow) char[utf8.size() + 1];
    if (result == nullptr) {
        return nullptr;
    }
    // The extra byte copies the terminator that c_str() guarantees; memcpy also carries over any
    // zero bytes inside the text.
    std::memcpy(result, utf8.c_str(), utf8.size() + 1);
    return result;
}

}  // namespace stage2d
