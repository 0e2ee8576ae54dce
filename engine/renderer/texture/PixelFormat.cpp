/*
 * Holds the fixed table that says how each uploadable format is described to GL, and looks up
 * single rows in it. Texture code treats a missing row as a format it cannot upload.
 */
#include "renderer/texture/PixelFormat.h"

#include <epoxy/gl.h>

namespace stage2d {

namespace {
constexpr uint32_t kCompressedOnly = 0xFFFFFFFFu;
}

const PixelFormatInfoMap& pixelFormatInfoMap() {
    // Built on the first call, which C++ guards against concurrent callers, and constant from then
    // on. The fourth column is bits per pixel, so 10 pixels of RGB565 take 10 * 16 / 8 = 20 bytes.
    static const PixelFormatInfoMap table = {
        {PixelFormat::BGRA8888, {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 32, false, true}},
        {PixelFormat::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
        {PixelFormat::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
        {PixelFormat::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
        {PixelFormat::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
        {PixelFormat::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
        {PixelFormat::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
        {PixelFormat::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
        {PixelFormat::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
        {PixelFormat::S3TC_DXT1, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, kCompressedOnly, kCompressedOnly, 4, true, false}},
        {PixelFormat::S3TC_DXT3, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kCompressedOnly, kCompressedOnly, 8, true, false}},
        {PixelFormat::S3TC_DXT5, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kCompressedOnly, kCompressedOnly, 8, true, false}},
    };
    return table;
}

// The pointer leads into the static map, so it stays valid and must not be freed.
const PixelFormatInfo* findPixelFormatInfo(PixelFormat format) {
    const auto& table = pixelFormatInfoMap();
    auto it = table.find(format);
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace stage2d
