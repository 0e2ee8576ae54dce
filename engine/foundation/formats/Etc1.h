#pragma once

namespace stage2d {

// ETC1 (RGB, 4x4 blocks of 8 bytes) codec and the 16-byte PKM header that
// precedes ETC1 data in files. Pixels are RGB888 (pixel size 3) or
// little-endian RGB565 (pixel size 2), rows `stride` bytes apart.
//
// The image functions trust their buffers: `in`/`out` hold
// etc1_get_encoded_data_size(width, height) bytes of blocks, the pixel side
// stride x height bytes. Readers of files check the header and the data size
// first (etc1_pkm_is_valid, etc1_get_encoded_data_size).

constexpr unsigned int ETC1_ENCODED_BLOCK_SIZE = 8;
constexpr unsigned int ETC1_DECODED_BLOCK_SIZE = 48;
constexpr unsigned int ETC_PKM_HEADER_SIZE = 16;

// One 8-byte block to 48 bytes of RGB888, row by row.
void etc1_decode_block(const unsigned char* in, unsigned char* out);

// 48 bytes of RGB888 to one 8-byte block; bit x + 4y of validPixelMask marks
// pixel (x, y) as present.
void etc1_encode_block(const unsigned char* in, unsigned int validPixelMask, unsigned char* out);

unsigned int etc1_get_encoded_data_size(unsigned int width, unsigned int height);

// -1 when pixelSize is neither 2 nor 3, else 0.
int etc1_encode_image(const unsigned char* in, unsigned int width, unsigned int height, unsigned int pixelSize,
                      unsigned int stride, unsigned char* out);
int etc1_decode_image(const unsigned char* in, unsigned char* out, unsigned int width, unsigned int height,
                      unsigned int pixelSize, unsigned int stride);

void etc1_pkm_format_header(unsigned char* header, unsigned int width, unsigned int height);
bool etc1_pkm_is_valid(const unsigned char* header);
unsigned int etc1_pkm_get_width(const unsigned char* header);
unsigned int etc1_pkm_get_height(const unsigned char* header);

}  // namespace stage2d
