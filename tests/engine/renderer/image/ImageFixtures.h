#pragma once

// Small pictures in every format Image reads, made at test time: PNG and JPEG
// through the system libraries, the texture containers and TGA by the small
// writers below.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/formats/FormatsTestSupport.h"

namespace image_test {

using formats_test::Bytes;

Bytes pngBytes(uint32_t width, uint32_t height, int colourType, int bitDepth, const Bytes& pixels,
               const Bytes& palette = {}, const Bytes& transparency = {});
// components 1 (grey) or 3 (RGB).
Bytes jpegBytes(uint32_t width, uint32_t height, int components, const Bytes& pixels, int quality = 95);

Bytes tgaBytes(uint8_t type, uint8_t depth, int16_t width, int16_t height, uint8_t descriptor, const Bytes& body);
Bytes pvrV2Bytes(uint32_t code, uint32_t width, uint32_t height, const Bytes& body, uint32_t dataLength = UINT32_MAX);
Bytes pvrV3Bytes(uint64_t code, uint32_t width, uint32_t height, uint32_t mipmaps, const Bytes& body,
                 uint32_t flags = 0, const Bytes& metadata = {});
Bytes ddsBytes(const char fourCC[4], uint32_t width, uint32_t height, uint32_t mipmaps, const Bytes& body);
// One entry of `levels` per level; each gets its size word.
Bytes ktxBytes(uint32_t internalFormat, uint32_t width, uint32_t height, const std::vector<Bytes>& levels,
               const Bytes& keyValues = {});
Bytes pkmBytes(uint32_t width, uint32_t height, const Bytes& blocks);

Bytes gzipBytes(const Bytes& in);
Bytes cczBytes(const Bytes& in);

// A picture with a distinct value in every byte, for exact comparisons.
Bytes gradient(size_t size, unsigned seed = 0);

void putLE16(Bytes& b, size_t at, uint16_t v);
void putLE32(Bytes& b, size_t at, uint32_t v);

}  // namespace image_test
