#pragma once

#include <cstdint>
#include <string>

#include "renderer/texture/PixelFormat.h"

namespace stage2d {

// Whether a picture can become a texture, by its size alone: the one rule the
// conversion of an image into a texture applies, and that every image decoder
// applies to the size its header announces before it decodes anything. A
// picture the conversion would refuse is not decoded first: a 203-byte
// progressive JPEG that announces 16,384 x 5,461 pixels took 900 MB of working
// memory to decode, only to be refused as a texture.
//
// A picture of width x height pixels, decoded in `decoded`, is refused when
// - a side is over the GPU's largest texture (once the GPU probe has published
//   it; before that, DecodeBudget's side, the largest desktop GPUs take, as
//   pictures are also decoded where no GL context exists yet), or
// - its pixels in the format the conversion makes of them for `requested`
//   (NONE or AUTO: the picture's own) are over DecodeBudget's bytes.
// Returns an empty text when the texture can be made, else the reason, for one
// log line.
std::string textureSizeRefusal(uint64_t width, uint64_t height, PixelFormat decoded, PixelFormat requested);

// The same rule for a picture still to be decoded: it will be converted to
// Texture2D's default alpha pixel format, which the texture cache asks for.
std::string textureSizeRefusalForDecoding(uint64_t width, uint64_t height, PixelFormat decoded);

}  // namespace stage2d
