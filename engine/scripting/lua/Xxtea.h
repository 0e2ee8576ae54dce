#pragma once
// The block cipher of packaged script files: XXTEA (the corrected block TEA)
// over 32-bit little-endian words with a 128-bit key. A key shorter than 16
// bytes is completed with zero bytes; of a longer key the first 16 count.
//
// The plaintext's length travels as one extra word after the data, so a
// ciphertext of n words holds between 4n - 7 and 4n - 4 plaintext bytes; a
// deciphered length word outside that range means a wrong key or damaged bytes.

#include <cstddef>
#include <vector>

namespace stage2d {

// The ciphertext: 4 * (ceil(length / 4) + 1) bytes (4 for an empty input).
std::vector<unsigned char> xxteaEncrypt(const unsigned char* data, std::size_t length, const unsigned char* key,
                                        std::size_t keyLength);

// The plaintext, or false when the input is empty or its length word is out of
// range. Input whose length is not a multiple of 4 is zero-padded first.
bool xxteaDecrypt(const unsigned char* data, std::size_t length, const unsigned char* key, std::size_t keyLength,
                  std::vector<unsigned char>& plaintext);

}  // namespace stage2d
