#pragma once

namespace stage2d {

// Standard base64 (alphabet A-Z a-z 0-9 + /, '=' padding). Buffers handed out
// are malloc'd; the caller frees them with free().

// Decodes into a new buffer of inLength / 4 * 3 + 1 bytes and returns the
// decoded length. Characters outside the alphabet are skipped and the first
// '=' ends the input. On a decoding error, or when the buffer cannot be
// allocated, *out is null and the result 0.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Encodes into a new NUL-terminated buffer and returns its length without the
// NUL. When the buffer cannot be allocated (or the length does not fit an
// int), *out is null and the result 0.
int base64Encode(const unsigned char* in, unsigned int inLength, char** out);

// The decoder proper: returns the number of errors (0 or 1) and stores the
// number of bytes written; output must hold inLength / 4 * 3 + 1 bytes.
int base64DecodeInto(const unsigned char* in, unsigned int inLength, unsigned char* output, unsigned int* outLength);

// The encoder proper: output must hold (inLength + 2) / 3 * 4 + 1 bytes.
void base64EncodeInto(const unsigned char* in, unsigned int inLength, char* output);

}  // namespace stage2d
