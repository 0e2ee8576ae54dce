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

// A 1 x 1 RGBA PNG of the pixel 10, 20, 30, 255 with `count` compressed text
// chunks of `type` ("zTXt" or "iTXt") before its image data, each inflating to
// `inflatedSize` bytes.
Bytes pngWithTextChunks(const char* type, int count, size_t inflatedSize);
// A progressive greyscale JPEG of side x side pixels, uniform grey, in `scans`
// scans: its DC coefficients, then scans of the AC band that each only end
// every block (one end-of-band run). `side` is a multiple of 8 with at least
// 2 and at most 32,767 blocks; `scans` is at least 1.
Bytes progressiveJpegOfScans(uint32_t side, int scans);

// A progressive, arithmetic-coded greyscale JPEG of side x side pixels with
// no scan data: its DC and AC first scans, then `refinementScans` AC
// refinement scans, each of which walks every block. A few kilobytes.
Bytes arithmeticRefinementJpeg(uint32_t side, int refinementScans);
// A 1 x 1 greyscale PNG (pixel 0) whose image data inflates to
// `inflatedSize` zeros (rounded down to whole mebibytes, at least 3), about a
// thousandth of that compressed. With `keptBytes` below the compressed size,
// the file ends after that much image data (whole chunks of it), without an
// end chunk.
Bytes pngOfLongImageData(bool interlaced, uint64_t inflatedSize, size_t keptBytes = SIZE_MAX);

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
