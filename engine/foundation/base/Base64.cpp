/*
 * Converts between bytes and base64 text, using a 64-character alphabet and a 256-entry table that
 * inverts it, built at compile time. The allocating functions size a malloc'd buffer from the
 * input length, pass it to the matching Into function and turn a failure into a null pointer and
 * 0. Decoding gathers four 6-bit digits into 24 bits and emits three bytes; encoding makes the
 * same split the other way. Empty input also returns 0, but with a buffer, so the pointer tells it
 * from a failure.
 */
#include "foundation/base/Base64.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace stage2d {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNoDigit = -1;

// Entries start at kNoDigit because 0 is a real digit value ('A'). The alphabet is then inverted:
// 'a' stands at index 26, so table['a'] is 26.
constexpr std::array<int8_t, 256> makeReverseTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) {
        entry = kNoDigit;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kReverse = makeReverseTable();

}  // namespace

int base64DecodeInto(const unsigned char* in, unsigned int inLength, unsigned char* output, unsigned int* outLength) {
    unsigned int written = 0;
    uint32_t bits = 0;
    int pending = 0;
    bool padded = false;
    int errors = 0;

    for (unsigned int i = 0; i < inLength; ++i) {
        unsigned char c = in[i];
        if (c == '=') {
            padded = true;
            break;
        }
        int digit = kReverse[c];
        // A skipped character leaves bits and pending alone, so a group of four may span a line
        // break.
        if (digit == kNoDigit) {
            continue;  // line breaks, spaces and other strays
        }
        // Each digit enters at the bottom, so the first of four ends up highest: "TWFu" gives 19,
        // 22, 5, 46, together 0x4D616E, the bytes of "Man".
        bits = (bits << 6) | static_cast<uint32_t>(digit);
        if (++pending == 4) {
            output[written++] = static_cast<unsigned char>(bits >> 16);
            output[written++] = static_cast<unsigned char>(bits >> 8);
            output[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        }
    }

    if (padded) {
        // One '=' is enough to flush the tail. For "TQ==" the digits 19 and 16 make 0x4D0, and the
        // shift by 4 leaves 0x4D.
        switch (pending) {
            case 1:
                std::fputs("base64Decode: encoding incomplete: at least 2 bits missing", stderr);
                ++errors;
                break;
            case 2:  // 12 bits: the top 8 make a byte
                output[written++] = static_cast<unsigned char>(bits >> 4);
                break;
            case 3:  // 18 bits: the top 16 make two bytes
                output[written++] = static_cast<unsigned char>(bits >> 10);
                output[written++] = static_cast<unsigned char>(bits >> 2);
                break;
            default:
                break;
        }
    }
    // Without padding, 1 to 3 pending digits are dropped silently.

    *outLength = written;
    return errors;
}

void base64EncodeInto(const unsigned char* in, unsigned int inLength, char* output) {
    unsigned int i = 0;
    char* p = output;
    for (; i + 3 <= inLength; i += 3) {
        uint32_t bits = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *p++ = kAlphabet[(bits >> 18) & 0x3F];
        *p++ = kAlphabet[(bits >> 12) & 0x3F];
        *p++ = kAlphabet[(bits >> 6) & 0x3F];
        *p++ = kAlphabet[bits & 0x3F];
    }
    unsigned int rest = inLength - i;
    // One byte fills two digits, the second ending in four zero bits: 0x4D becomes "TQ==".
    if (rest == 1) {
        uint32_t bits = uint32_t(in[i]) << 16;
        *p++ = kAlphabet[(bits >> 18) & 0x3F];
        *p++ = kAlphabet[(bits >> 12) & 0x3F];
        *p++ = '=';
        *p++ = '=';
    } else if (rest == 2) {
        uint32_t bits = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        *p++ = kAlphabet[(bits >> 18) & 0x3F];
        *p++ = kAlphabet[(bits >> 12) & 0x3F];
        *p++ = kAlphabet[(bits >> 6) & 0x3F];
        *p++ = '=';
    }
    *p = '\0';
}

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out) {
    // The extra byte holds a tail the division rounds away: "TQ=" has length 3, so 0 * 3 + 1
    // leaves room for its one byte.
    std::size_t capacity = static_cast<std::size_t>(inLength) / 4 * 3 + 1;
    *out = static_cast<unsigned char*>(std::malloc(capacity));
    if (*out == nullptr) {
        return 0;
    }
    unsigned int outLength = 0;
    if (base64DecodeInto(in, inLength, *out, &outLength) > 0) {
        std::fputs("Base64Utils: error decoding", stdout);
        std::fflush(stdout);
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    if (outLength > static_cast<unsigned int>(INT_MAX)) {
        // Would not fit the int result: a failure, not a negative length.
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(outLength);
}

int base64Encode(const unsigned char* in, unsigned int inLength, char** out) {
    // Computed wide: (inLength + 2) / 3 * 4 wraps in 32 bits for the largest
    // inputs, and the result must fit the int it is returned as.
    uint64_t encodedLength = (static_cast<uint64_t>(inLength) + 2) / 3 * 4;
    // The largest input accepted is 1610612733 bytes, which encodes to 2147483644 characters.
    if (encodedLength > static_cast<uint64_t>(INT_MAX)) {
        *out = nullptr;
        return 0;
    }
    *out = static_cast<char*>(std::malloc(static_cast<std::size_t>(encodedLength) + 1));
    if (*out == nullptr) {
        return 0;  // failure reported as failure, not as a length
    }
    base64EncodeInto(in, inLength, *out);
    return static_cast<int>(encodedLength);
}

}  // namespace stage2d
