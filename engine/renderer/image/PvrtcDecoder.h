#pragma once

#include <cstdint>

namespace stage2d {

// Software decoder for PVRTC (version 1) levels, 4 or 2 bits per pixel.
// Width and height must be powers of two (the block grid wraps around with
// a mask). The input holds pvrtcLevelSize bytes; the output gets
// width x height RGBA8888 pixels, top row first.
//
// Returns width x height / 2, as the format's decoders always have.
int decodePvrtcLevel(const uint8_t* data, uint32_t width, uint32_t height, uint8_t* out, bool twoBitMode);

// Bytes of input a level occupies: 8 per block, at least a 2 x 2 grid of
// blocks of 4 x 4 (4-bit) or 8 x 4 (2-bit) pixels.
uint64_t pvrtcLevelSize(uint32_t width, uint32_t height, bool twoBitMode);

}  // namespace stage2d
