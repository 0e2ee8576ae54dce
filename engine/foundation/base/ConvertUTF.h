#pragma once

#include <cstdint>

namespace stage2d {

// Outcome of a low-level conversion.
enum class UtfResult : int32_t {
    ok = 0,              // all input converted
    truncatedInput = 1,  // the input ends inside a character
    outputFull = 2,      // no room for the next character
    illegalInput = 3,    // an ill-formed or out-of-range character
};

// strict rejects lone surrogates; lenient passes them on (or replaces them).
enum class UtfMode : int32_t {
    strict = 0,
    lenient = 1,
};

// Each conversion reads from *sourceCursor up to sourceEnd and writes from
// *targetCursor up to targetEnd, and writes both cursors back: past all input
// on ok; otherwise the source cursor stands at the first unit of the character
// that stopped it and the target cursor just past the last unit written.
UtfResult convertUtf8ToUtf16(const uint8_t** sourceCursor, const uint8_t* sourceEnd, char16_t** targetCursor,
                             char16_t* targetEnd, UtfMode mode);
UtfResult convertUtf8ToUtf32(const uint8_t** sourceCursor, const uint8_t* sourceEnd, char32_t** targetCursor,
                             char32_t* targetEnd, UtfMode mode);
UtfResult convertUtf16ToUtf8(const char16_t** sourceCursor, const char16_t* sourceEnd, uint8_t** targetCursor,
                             uint8_t* targetEnd, UtfMode mode);
UtfResult convertUtf16ToUtf32(const char16_t** sourceCursor, const char16_t* sourceEnd, char32_t** targetCursor,
                              char32_t* targetEnd, UtfMode mode);
UtfResult convertUtf32ToUtf8(const char32_t** sourceCursor, const char32_t* sourceEnd, uint8_t** targetCursor,
                             uint8_t* targetEnd, UtfMode mode);
UtfResult convertUtf32ToUtf16(const char32_t** sourceCursor, const char32_t* sourceEnd, char16_t** targetCursor,
                              char16_t* targetEnd, UtfMode mode);

// One UTF-8 sequence of known length (1 to 4) is well formed: no overlong
// form, no surrogate, nothing above U+10FFFF, no stray continuation byte.
bool isLegalUtf8(const uint8_t* bytes, int length);
// False when the sequence announced by the first byte runs past end.
bool isLegalUtf8Sequence(const uint8_t* begin, const uint8_t* end);
// Walks sequence by sequence; on false the cursor stands at the bad lead byte.
bool isLegalUtf8String(const uint8_t** cursor, const uint8_t* end);
// Characters of a NUL-terminated text; 0 when any sequence is truncated or
// ill formed, and for the empty text.
int utf8CharacterCount(const char* text);
// Length (1 to 6) of the sequence a lead byte announces.
int utf8SequenceLength(uint8_t leadByte);

}  // namespace stage2d
