/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and checks UTF-8 for well-formedness. Conversions
 * from UTF-8 and UTF-16 share one loop, convertEach, which joins a reader producing one code point
 * with a writer storing it; those from UTF-32 have their own loops, because a value out of range
 * does not stop them. The UTF-8 reader takes the length from the lead byte, checks that the bytes
 * are there, then their legality, and decodes last; each step relies on the one before.
 */
#include "foundation/base/ConvertUTF.h"

namespace stage2d {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// The high and low surrogate ranges are adjacent, so isSurrogate can test them as one span.
constexpr char32_t kHighFirst = 0xD800;
constexpr char32_t kHighLast = 0xDBFF;
constexpr char32_t kLowFirst = 0xDC00;
constexpr char32_t kLowLast = 0xDFFF;

bool isSurrogate(char32_t c) { return c >= kHighFirst && c <= kLowLast; }
bool isHighSurrogate(char32_t c) { return c >= kHighFirst && c <= kHighLast; }
bool isLowSurrogate(char32_t c) { return c >= kLowFirst && c <= kLowLast; }

// Judges by the range of the byte alone. A stray continuation byte gives 0, and leads from 0xF8 up
// give 4 or 5; isLegalUtf8 turns both down afterwards.
int trailingBytes(uint8_t lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Decodes one character at *cursor without moving it; the sequence is known
// to be legal, so it is 1 to 4 bytes long.
char32_t decodeLegalUtf8(const uint8_t* p, int length) {
    switch (length) {
        case 1:
            return p[0];
        case 2:
            return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
        case 3:
            return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        default:
            return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                   (p[3] & 0x3F);
    }
}

// Reads one UTF-8 character; the cursor is left alone on failure.
UtfResult readUtf8(const uint8_t* source, const uint8_t* end, char32_t& value, int& length) {
    int trailing = trailingBytes(*source);
    // The distance to end includes the lead byte, hence >=: two bytes left of a three-byte
    // sequence give 2 >= 2. This must precede isLegalUtf8, which reads the whole sequence. An
    // invalid lead close to the end is therefore reported as truncated, not illegal.
    if (trailing >= end - source) {
        return UtfResult::truncatedInput;
    }
    length = trailing + 1;
    if (!isLegalUtf8(source, length)) {
        return UtfResult::illegalInput;
    }
    value = decodeLegalUtf8(source, length);
    return UtfResult::ok;
}

// Reads one UTF-16 character (a pair counts as one); in lenient mode a lone
// surrogate stands for itself.
UtfResult readUtf16(const char16_t* source, const char16_t* end, UtfMode mode, char32_t& value, int& length) {
    char32_t unit = source[0];
    length = 1;
    if (isHighSurrogate(unit)) {
        // A high surrogate as the last unit is truncated in lenient mode too, since its partner
        // may still follow in a later chunk.
        if (end - source < 2) {
            return UtfResult::truncatedInput;
        }
        char32_t next = source[1];
        if (isLowSurrogate(next)) {
            // D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000, which is U+1F600.
            value = ((unit - kHighFirst) << 10) + (next - kLowFirst) + 0x10000;
            length = 2;
            return UtfResult::ok;
        }
        // In lenient mode length is still 1 here, so the unit after the lone surrogate is read
        // afresh as its own character.
        if (mode == UtfMode::strict) {
            return UtfResult::illegalInput;
        }
    } else if (isLowSurrogate(unit) && mode == UtfMode::strict) {
        return UtfResult::illegalInput;
    }
    value = unit;
    return UtfResult::ok;
}

// Values above U+10FFFF are written as U+FFFD.
int utf8EncodedLength(char32_t value) {
    if (value < 0x80) return 1;
    if (value < 0x800) return 2;
    if (value < 0x10000) return 3;
    if (value <= kMaxCodePoint) return 4;
    return 3;
}

// Writes one character, or nothing and false when it does not fit.
bool writeUtf8(char32_t value, uint8_t*& target, uint8_t* end) {
    if (value > kMaxCodePoint) {
        value = kReplacement;
    }
    int length = utf8EncodedLength(value);
    // The room is checked before the first byte is stored, so the output does not end in part of a
    // character.
    if (end - target < length) {
        return false;
    }
    static constexpr uint8_t kLeadMark[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    // Fills from the back, six bits at a time, until the bits left belong to the lead byte: U+20AC
    // stores AC, then 82, and the remaining 2 joins mark 0xE0 as E2.
    for (int i = length - 1; i > 0; --i) {
        target[i] = static_cast<uint8_t>((value & 0x3F) | 0x80);
        value >>= 6;
    }
    target[0] = static_cast<uint8_t>(value | kLeadMark[length]);
    target += length;
    return true;
}

// Expects at most U+10FFFF, the most a surrogate pair can carry. The callers ensure it through the
// UTF-8 check or by replacing the value first.
bool writeUtf16(char32_t value, char16_t*& target, char16_t* end) {
    if (value <= 0xFFFF) {
        if (end - target < 1) return false;
        *target++ = static_cast<char16_t>(value);
        return true;
    }
    if (end - target < 2) return false;
    // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, giving D83D
    // and DE00.
    value -= 0x10000;
    *target++ = static_cast<char16_t>((value >> 10) + kHighFirst);
    *target++ = static_cast<char16_t>((value & 0x3FF) + kLowFirst);
    return true;
}

bool writeUtf32(char32_t value, char32_t*& target, char32_t* end) {
    if (end - target < 1) return false;
    *target++ = value;
    return true;
}

// The shape shared by the conversions from UTF-8 and UTF-16: read one
// character, write it, stop at the first problem with the source cursor at
// the character's first unit.
template <typename In, typename Out, typename Reader, typename Writer>
UtfResult convertEach(const In** sourceCursor, const In* sourceEnd, Out** targetCursor, Out* targetEnd, Reader read,
                      Writer write) {
    // Works on copies of the cursors and stores them back at the single exit, so they are up to
    // date after a failure too. Empty input returns ok without calling the reader.
    const In* source = *sourceCursor;
    Out* target = *targetCursor;
    UtfResult result = UtfResult::ok;
    while (source < sourceEnd) {
        char32_t value = 0;
        int length = 0;
        result = read(source, sourceEnd, value, length);
        if (result != UtfResult::ok) {
            break;
        }
        if (!write(value, target, targetEnd)) {
            result = UtfResult::outputFull;
            break;
        }
        // The source moves only after the write succeeded, so after outputFull the caller can go
        // on from the same character with a new target.
        source += length;
    }
    *sourceCursor = source;
    *targetCursor = target;
    return result;
}

}  // namespace

// The mode is ignored: ill-formed UTF-8, encoded surrogates included, stops the conversion either
// way.
UtfResult convertUtf8ToUtf16(const uint8_t** sourceCursor, const uint8_t* sourceEnd, char16_t** targetCursor,
                             char16_t* targetEnd, UtfMode) {
    return convertEach(sourceCursor, sourceEnd, targetCursor, targetEnd, readUtf8, writeUtf16);
}

UtfResult convertUtf8ToUtf32(const uint8_t** sourceCursor, const uint8_t* sourceEnd, char32_t** targetCursor,
                             char32_t* targetEnd, UtfMode) {
    return convertEach(sourceCursor, sourceEnd, targetCursor, targetEnd, readUtf8, writeUtf32);
}

UtfResult convertUtf16ToUtf8(const char16_t** sourceCursor, const char16_t* sourceEnd, uint8_t** targetCursor,
                             uint8_t* targetEnd, UtfMode mode) {
    // Binds the mode, giving readUtf16 the four-argument form that convertEach calls.
    auto read = [mode](const char16_t* s, const char16_t* e, char32_t& v, int& n) {
        return readUtf16(s, e, mode, v, n);
    };
    return convertEach(sourceCursor, sourceEnd, targetCursor, targetEnd, read, writeUtf8);
}

UtfResult convertUtf16ToUtf32(const char16_t** sourceCursor, const char16_t* sourceEnd, char32_t** targetCursor,
                              char32_t* targetEnd, UtfMode mode) {
    auto read = [mode](const char16_t* s, const char16_t* e, char32_t& v, int& n) {
        return readUtf16(s, e, mode, v, n);
    };
    return convertEach(sourceCursor, sourceEnd, targetCursor, targetEnd, read, writeUtf32);
}

// A result of illegalInput has two meanings here: a strict-mode surrogate stopped the loop, or a
// value above U+10FFFF was replaced and the loop went on. The source cursor tells them apart,
// standing before sourceEnd in the first case.
UtfResult convertUtf32ToUtf8(const char32_t** sourceCursor, const char32_t* sourceEnd, uint8_t** targetCursor,
                             uint8_t* targetEnd, UtfMode mode) {
    const char32_t* source = *sourceCursor;
    uint8_t* target = *targetCursor;
    UtfResult result = UtfResult::ok;
    for (; source < sourceEnd; ++source) {
        char32_t value = *source;
        // In lenient mode a surrogate is written as three bytes, D800 as ED A0 80, which
        // isLegalUtf8 does not accept when the text is read back.
        if (isSurrogate(value) && mode == UtfMode::strict) {
            result = UtfResult::illegalInput;
            break;
        }
        if (!writeUtf8(value, target, targetEnd)) {  // U+FFFD above U+10FFFF
            result = UtfResult::outputFull;
            break;
        }
        if (value > kMaxCodePoint) {
            result = UtfResult::illegalInput;  // noted, and the conversion goes on
        }
    }
    *sourceCursor = source;
    *targetCursor = target;
    return result;
}

UtfResult convertUtf32ToUtf16(const char32_t** sourceCursor, const char32_t* sourceEnd, char16_t** targetCursor,
                              char16_t* targetEnd, UtfMode mode) {
    const char32_t* source = *sourceCursor;
    char16_t* target = *targetCursor;
    UtfResult result = UtfResult::ok;
    for (; source < sourceEnd; ++source) {
        char32_t value = *source;
        // Unlike the UTF-8 version, lenient mode replaces surrogates here and returns ok for
        // replaced values.
        if (isSurrogate(value)) {
            if (mode == UtfMode::strict) {
                result = UtfResult::illegalInput;
                break;
            }
            value = kReplacement;
        } else if (value > kMaxCodePoint) {
            if (mode == UtfMode::strict) {
                // The result stays set while later characters are converted, unless outputFull
                // overwrites it. With 'A', 0x110000, 'B', strict mode writes "AB" and returns
                // illegalInput; lenient mode writes U+FFFD between them and returns ok.
                result = UtfResult::illegalInput;  // skipped; the conversion goes on
                continue;
            }
            value = kReplacement;
        }
        if (!writeUtf16(value, target, targetEnd)) {
            result = UtfResult::outputFull;
            break;
        }
    }
    *sourceCursor = source;
    *targetCursor = target;
    return result;
}

// The length must be the one the lead byte announces, as from utf8SequenceLength, and that many
// bytes must be readable; neither is checked here.
bool isLegalUtf8(const uint8_t* bytes, int length) {
    if (length < 1 || length > 4) {
        return false;
    }
    uint8_t lead = bytes[0];
    if (length == 4 && (bytes[3] < 0x80 || bytes[3] > 0xBF)) return false;
    if (length >= 3 && (bytes[2] < 0x80 || bytes[2] > 0xBF)) return false;
    if (length >= 2) {
        uint8_t second = bytes[1];
        if (second < 0x80 || second > 0xBF) return false;
        // These leads allow only part of the continuation range for the second byte: E0 80 80
        // would be an overlong U+0000, ED A0 80 is D800 and F4 90 80 80 is 0x110000.
        switch (lead) {
            case 0xE0:
                if (second < 0xA0) return false;  // overlong
                break;
            case 0xED:
                if (second > 0x9F) return false;  // surrogate
                break;
            case 0xF0:
                if (second < 0x90) return false;  // overlong
                break;
            case 0xF4:
                if (second > 0x8F) return false;  // above U+10FFFF
                break;
            default:
                break;
        }
    }
    // 80 to BF are continuation bytes. C0 and C1 can only start overlong forms, as C1 BF would be
    // 0x7F.
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (lead > 0xF4) return false;
    return true;
}

// The first byte is read unconditionally, so begin must be before end.
bool isLegalUtf8Sequence(const uint8_t* begin, const uint8_t* end) {
    int length = utf8SequenceLength(*begin);
    if (length > end - begin) {
        return false;
    }
    return isLegalUtf8(begin, length);
}

bool isLegalUtf8String(const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* p = *cursor;
    while (p != end) {
        int length = utf8SequenceLength(*p);
        // The length test comes first because isLegalUtf8 reads all the bytes announced. An empty
        // range is legal.
        if (length > end - p || !isLegalUtf8(p, length)) {
            *cursor = p;
            return false;
        }
        p += length;
    }
    *cursor = p;
    return true;
}

int utf8CharacterCount(const char* text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    int count = 0;
    while (*p != 0) {
        int length = utf8SequenceLength(*p);
        // A sequence that meets the terminator is truncated: check its bytes
        // one by one so that nothing past the NUL is read.
        for (int i = 1; i < length; ++i) {
            if (p[i] == 0) {
                return 0;
            }
        }
        if (!isLegalUtf8(p, length)) {
            return 0;
        }
        p += length;
        ++count;
    }
    return count;
}

int utf8SequenceLength(uint8_t leadByte) { return trailingBytes(leadByte) + 1; }

}  // namespace stage2d
