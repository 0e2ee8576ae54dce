#pragma once

// Helpers shared by the decoders of Image; not part of the renderer's interface.

#include <cstddef>
#include <cstdint>

#include "renderer/texture/PixelFormat.h"

namespace stage2d::image_internal {

inline uint16_t readLE16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t readLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t readLE64(const unsigned char* p) { return uint64_t(readLE32(p)) | uint64_t(readLE32(p + 4)) << 32; }
inline uint16_t readBE16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

// Logs "Image: <reason>" and returns false, so a refusal reads as one line.
bool refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether a picture of width x height pixels that decodes to `decoded` may be
// decoded: its pixels within DecodeBudget, and the texture it would become
// accepted by textureSizeRefusalForDecoding (nothing is decoded only to be
// refused at the conversion). Otherwise false, and the refusal, naming `what`
// and the size, in `reason`. Safe between setjmp and longjmp: nothing it
// leaves behind has a destructor.
bool pictureMayBeDecoded(const char* what, uint64_t width, uint64_t height, PixelFormat decoded, char* reason,
                         size_t reasonSize);

// pictureMayBeDecoded, or its refusal logged as `refuse` logs.
bool fitsBudget(const char* what, uint64_t width, uint64_t height, PixelFormat decoded);

// Whether `levels` levels of a picture, decoded to `decodedBytes` in all, fit
// DecodeBudget's bytes: fitsBudget checks the first level from the header,
// and the others add up to a third more. Otherwise logs the refusal.
bool levelsFitBudget(const char* what, uint64_t width, uint64_t height, int levels, uint64_t decodedBytes);

bool pngPremultiplyEnabled();
bool pvrV2ImagesPremultiplied();

}  // namespace stage2d::image_internal
