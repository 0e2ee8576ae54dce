#pragma once

#include <cstddef>
#include <cstdint>

namespace stage2d {

// Software decoders for the 4x4-block compressed texture formats: S3TC
// (DXT1, DXT3, DXT5) and ATC (RGB, explicit alpha, interpolated alpha).
// Output is RGBA8888, rows of `width` pixels, top row first.
//
// A level is read as floor(height / 4) rows of blocks; each row of the input
// holds ceil(width / 4) blocks, of which the whole ones (floor(width / 4))
// are written. Pixels outside whole blocks are left untouched: the caller
// zero-fills the output, so a level of 2 x 2 or 1 x 1 pixels stays
// transparent black. The input must hold blockLevelSize bytes.
enum class BlockAlphaMode {
    None = 1,          // DXT1, ATC RGB
    Explicit = 3,      // 4-bit alpha per pixel: DXT3, ATC explicit alpha
    Interpolated = 5,  // two alpha end points and 3-bit indices: DXT5, ATC interpolated alpha
};

// Bytes of one block: 8 without an alpha part, else 16.
constexpr size_t blockSizeFor(BlockAlphaMode mode) { return mode == BlockAlphaMode::None ? 8 : 16; }

// Bytes of input one level of width x height pixels occupies.
uint64_t blockLevelSize(uint32_t width, uint32_t height, size_t blockSize);

void decodeS3tcLevel(const uint8_t* data, uint8_t* out, uint32_t width, uint32_t height, BlockAlphaMode mode);
void decodeAtcLevel(const uint8_t* data, uint8_t* out, uint32_t width, uint32_t height, BlockAlphaMode mode);

}  // namespace stage2d
