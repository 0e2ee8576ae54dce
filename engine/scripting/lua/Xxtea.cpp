/*
 * Turns a byte buffer into XXTEA ciphertext and back. Both directions pack the bytes into 32-bit
 * words, run the cipher over the whole array in place and unpack the words again. Encryption
 * appends the byte length as a last word; decryption uses that word to judge the result and to cut
 * off the padding. The two cipher loops must stay exact mirrors of each other in the sum, the word
 * order and the neighbours given to the mixing step.
 */
#include "scripting/lua/Xxtea.h"

#include <array>
#include <cstdint>

namespace stage2d {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;

using Key = std::array<std::uint32_t, 4>;

Key keyWords(const unsigned char* key, std::size_t keyLength) {
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size() && i < keyLength; ++i) bytes[i] = key[i];
    Key words{};
    for (std::size_t i = 0; i < 4; ++i)
        words[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                   std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
    return words;
}

std::vector<std::uint32_t> toWords(const unsigned char* data, std::size_t length, std::size_t wordCount) {
    std::vector<std::uint32_t> words(wordCount, 0);
    // Byte i goes to word i / 4 at bit 8 * (i % 4): byte 6 lands in word 1, bits 16 to 23.
    // wordCount must cover the length; words past the data stay zero.
    for (std::size_t i = 0; i < length; ++i) words[i >> 2] |= std::uint32_t{data[i]} << ((i & 3) * 8);
    return words;
}

std::uint32_t mix(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e, const Key& k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void encipher(std::vector<std::uint32_t>& v, const Key& k) {
    const std::size_t n = v.size();
    if (n < 2) return;
    // Short arrays get more rounds: 2 words take 6 + 26 = 32, while 53 words or more take 6.
    std::uint32_t rounds = 6 + 52 / static_cast<std::uint32_t>(n);
    std::uint32_t sum = 0;
    std::uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = 0;
        // z carries the word just written into the next step, so the order counts: decipher undoes
        // these steps from the last word back to the first.
        for (; p < n - 1; ++p) z = v[p] += mix(sum, v[p + 1], z, p, e, k);
        z = v[n - 1] += mix(sum, v[0], z, p, e, k);
    }
}

void decipher(std::vector<std::uint32_t>& v, const Key& k) {
    const std::size_t n = v.size();
    if (n < 2) return;
    const std::uint32_t rounds = 6 + 52 / static_cast<std::uint32_t>(n);
    std::uint32_t sum = rounds * kDelta;
    std::uint32_t y = v[0];
    // kDelta is odd, so the sum comes back to zero (modulo 2^32) only after exactly `rounds`
    // subtractions.
    while (sum != 0) {
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = n - 1;
        for (; p > 0; --p) y = v[p] -= mix(sum, y, v[p - 1], p, e, k);
        y = v[0] -= mix(sum, y, v[n - 1], p, e, k);
        sum -= kDelta;
    }
}

}  // namespace

std::vector<unsigned char> xxteaEncrypt(const unsigned char* data, std::size_t length, const unsigned char* key,
                                        std::size_t keyLength) {
    const std::size_t dataWords = (length + 3) / 4;
    std::vector<std::uint32_t> words = toWords(data, length, dataWords + 1);
    words[dataWords] = static_cast<std::uint32_t>(length);
    encipher(words, keyWords(key, keyLength));
    std::vector<unsigned char> out(words.size() * 4);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(words[i >> 2] >> ((i & 3) * 8));
    return out;
}

bool xxteaDecrypt(const unsigned char* data, std::size_t length, const unsigned char* key, std::size_t keyLength,
                  std::vector<unsigned char>& plaintext) {
    plaintext.clear();
    if (length == 0) return false;
    const std::size_t n = (length + 3) / 4;
    std::vector<std::uint32_t> words = toWords(data, length, n);
    decipher(words, keyWords(key, keyLength));
    // Unsigned arithmetic, as the format defines it: n == 1 rejects every length.
    const std::uint32_t size = words[n - 1];
    // For 5 bytes of data n is 3 and m is 12, so lengths 5 to 8 are accepted.
    const auto m = static_cast<std::uint32_t>(4 * n);
    if (size < m - 7 || size > m - 4) return false;
    plaintext.resize(size);
    for (std::size_t i = 0; i < size; ++i) plaintext[i] = static_cast<unsigned char>(words[i >> 2] >> ((i & 3) * 8));
    return true;
}

}  // namespace stage2d
