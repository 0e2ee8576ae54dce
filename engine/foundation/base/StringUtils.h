#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace stage2d {
namespace StringUtils {

// The decimal (stream) text of a value, e.g. for script-component keys.
template <typename T>
std::string toString(T arg) {
    std::ostringstream out;
    out << arg;
    return out.str();
}

// printf-style formatting; output beyond 102,399 characters is cut. An empty
// string when the working buffer cannot be allocated.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Unicode white space as label line breaking understands it.
bool isUnicodeSpace(char32_t ch);
// CJK ideographs, kana, hangul and the like, which may break anywhere.
bool isCJKUnicode(char32_t ch);

// Index of the last element different from c; all bits set when there is none.
uint32_t lastIndexNotEqual16(const std::vector<char16_t>& str, char16_t c);
// Removes the trailing run of white space; leading and inner space stay.
void trimTrailingSpaces16(std::vector<char16_t>& str);
void trimTrailingSpaces32(std::vector<char32_t>& str);

// Strict whole-string conversions: false on any ill-formed input (overlong
// forms, surrogates, values above U+10FFFF, truncation, lone surrogates), and
// the output is then left exactly as it was. Empty input clears the output.
bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16);
bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32);
bool UTF16ToUTF8(const std::u16string& utf16, std::string& outUtf8);
bool UTF16ToUTF32(const std::u16string& utf16, std::u32string& outUtf32);
bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8);
bool UTF32ToUTF16(const std::u32string& utf32, std::u16string& outUtf16);

std::vector<char16_t> toChar16Vector(const std::u16string& utf16);

// Characters up to the first NUL byte; 0 for empty or ill-formed text.
int64_t getCharacterCountInUTF8String(const std::string& utf8);

// A UTF-8 string edited by whole characters (text input fields).
class StringUTF8 {
public:
    struct Character {
        std::string _char;  // the 1 to 4 bytes of one character
    };
    using CharUTF8Store = std::vector<Character>;

    StringUTF8() = default;
    explicit StringUTF8(const std::string& newStr);
    ~StringUTF8() = default;

    // Splits the text into characters; ill-formed text gives none, and bytes
    // after an embedded NUL are ignored.
    void replace(const std::string& newStr);
    std::size_t length() const { return _str.size(); }
    std::string getAsCharSequence() const;

    // False when pos is out of range.
    bool deleteChar(std::size_t pos);
    bool insert(std::size_t pos, const std::string& insertStr);
    bool insert(std::size_t pos, const StringUTF8& insertStr);

    CharUTF8Store& getString() { return _str; }
    const CharUTF8Store& getString() const { return _str; }

private:
    CharUTF8Store _str;
};

}  // namespace StringUtils

// Wrappers over 16-bit units held as unsigned short, kept for older callers.
int legacy_utf16_length(const unsigned short* text);
void legacy_trim_trailing_spaces(std::vector<unsigned short>* units);
bool legacy_is_space(unsigned short ch);
bool legacy_is_cjk(unsigned short ch);
int64_t legacy_utf8_length(const char* text, int max);
uint32_t legacy_last_index_not_char(const std::vector<unsigned short>& str, unsigned short c);
std::vector<unsigned short> legacy_utf16_units_from_text(const unsigned short* text);
// A new[] array of units and a terminating 0, or null; free with delete[].
unsigned short* legacy_utf8_to_utf16(const char* text, int length = -1, int* outLength = nullptr);
// A new[] NUL-terminated array of bytes, or null; free with delete[]. The
// two count pointers are accepted and never written.
char* legacy_utf16_to_utf8(const unsigned short* text, int length, long* unitsRead, long* bytesWritten);

}  // namespace stage2d
