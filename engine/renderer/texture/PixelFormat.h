#pragma once

#include <cstdint>
#include <map>

namespace stage2d {

// Pixel layouts of images and textures. The numbers are visible to scripts.
enum class PixelFormat : int32_t {
    NONE = -1,
    AUTO = 0,  // keep the source's own format
    BGRA8888 = 1,
    RGBA8888 = 2,
    RGB888 = 3,
    RGB565 = 4,
    A8 = 5,
    I8 = 6,
    AI88 = 7,
    RGBA4444 = 8,
    RGB5A1 = 9,
    PVRTC4 = 10,
    PVRTC4A = 11,
    PVRTC2 = 12,
    PVRTC2A = 13,
    ETC = 14,
    S3TC_DXT1 = 15,
    S3TC_DXT3 = 16,
    S3TC_DXT5 = 17,
    ATC_RGB = 18,
    ATC_EXPLICIT_ALPHA = 19,
    ATC_INTERPOLATED_ALPHA = 20,
};

// How a format is handed to GL. `format` and `type` are 0xFFFFFFFF for
// compressed formats, which are uploaded with their internal format alone.
struct PixelFormatInfo {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    int32_t bpp;
    bool compressed;
    bool alpha;
};

using PixelFormatInfoMap = std::map<PixelFormat, PixelFormatInfo>;

// The formats that can be uploaded, built once. A format without a row here
// (PVRTC, ETC, ATC) cannot be uploaded as it is. BGRA8888 uses internal
// format RGBA with format BGRA: desktop GL refuses BGRA as internal format.
// A8 is listed without alpha, as the engine has always treated it.
const PixelFormatInfoMap& pixelFormatInfoMap();

// The row of a format, or null.
const PixelFormatInfo* findPixelFormatInfo(PixelFormat format);

}  // namespace stage2d
