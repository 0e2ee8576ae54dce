// The ETC1 PKM, DDS (S3TC) and KTX (ATC) texture containers.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/formats/Etc1.h"
#include "renderer/image/BlockTextureDecoder.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageInternal.h"
#include "renderer/texture/TextureCapabilities.h"

namespace stage2d {

using namespace image_internal;

namespace {

// Turns three block-compressed texture containers into the pixel buffer, size, format and level
// table of an Image. The DDS and KTX readers share one path: read fixed header offsets, map the
// format code to an alpha mode and a compressed pixel format, derive the level sizes from the
// picture size, and check their sum against the bytes present. Only then do they allocate, either
// copying the compressed body for a GPU that takes the format or decoding every level to RGBA8888.
// The PKM reader has a single level and produces RGB888. Checks must stay ahead of the copy and
// decode loops, which test no bounds themselves.
constexpr size_t kPkmHeaderSize = 16;
constexpr size_t kDdsHeaderSize = 128;
constexpr size_t kKtxHeaderSize = 64;

// The codes as readLE32 returns them: the file holds the letters in reading order, so 'D' (0x44)
// ends up in the lowest byte.
constexpr uint32_t kFourCCDXT1 = 0x31545844, kFourCCDXT3 = 0x33545844, kFourCCDXT5 = 0x35545844;
constexpr uint32_t kGLAtcRgb = 0x8C92, kGLAtcExplicitAlpha = 0x8C93, kGLAtcInterpolatedAlpha = 0x87EE;

// Size of each level of a block-compressed picture: the sides are halved
// (each at least 1) until the count is reached or both would be 0.
struct BlockLevel {
    uint32_t width, height;
    // 64 bits wide, so the callers can add up sizes and offsets without wrapping.
    uint64_t compressedSize;
};

// Returns how many entries of `out` were filled, which may be fewer than `count`; `out` must have
// room for `count`. For 8 x 2 with a count of 16 it yields 8 x 2, 4 x 1, 2 x 1 and 1 x 1, then
// stops with 4.
int blockLevels(uint32_t width, uint32_t height, int count, size_t blockSize, BlockLevel* out) {
    int n = 0;
    for (; n < count && (width > 0 || height > 0); ++n) {
        // The clamp applies to copies: the halved sides themselves must be able to reach 0, or the
        // loop would end only at `count`.
        const uint32_t w = std::max(1u, width), h = std::max(1u, height);
        out[n] = {w, h, blockLevelSize(w, h, blockSize)};
        width >>= 1;
        height >>= 1;
    }
    return n;
}

}  // namespace

bool Image::initWithPkmData(const unsigned char* data, ssize_t length) {
    // The length test comes first, so the header functions never read past a short buffer.
    if (size_t(length) < kPkmHeaderSize || !etc1_pkm_is_valid(data)) return refuse("PKM header is not valid");
    const uint32_t width = etc1_pkm_get_width(data), height = etc1_pkm_get_height(data);
    if (width == 0 || height == 0) return refuse("PKM picture has no pixels");
    if (!fitsBudget("a PKM picture", width, height, PixelFormat::RGB888)) return false;
    // There is no compressed ETC1 upload: the data is always decoded.
    if (TextureCapabilities::current().supportsETC) return false;
    // The subtraction cannot wrap, because the length was found to be at least the header size
    // above.
    if (etc1_get_encoded_data_size(width, height) > size_t(length) - kPkmHeaderSize) {
        return refuse("PKM data is shorter than %u x %u needs", width, height);
    }
    _width = int(width);
    _height = int(height);
    _renderFormat = PixelFormat::RGB888;
    // Widened before multiplying, so the product is not computed in 32 bits. A 5 x 3 picture takes
    // 45 bytes, in rows of 15 without padding.
    _dataLen = ssize_t(width) * height * 3;
    _data = static_cast<unsigned char*>(std::malloc(size_t(_dataLen)));
    // A failed allocation skips the decoder and shares its cleanup; freeing null does nothing.
    if (!_data || etc1_decode_image(data + kPkmHeaderSize, _data, width, height, 3, width * 3) != 0) {
        std::free(_data);
        _data = nullptr;
        _dataLen = 0;
        return refuse("PKM data could not be decoded");
    }
    return true;
}

bool Image::initWithDdsData(const unsigned char* data, ssize_t length) {
    // Covers every header read below, the furthest of which ends at byte 88.
    if (size_t(length) < kDdsHeaderSize) return refuse("DDS header is shorter than %zu bytes", kDdsHeaderSize);
    const uint32_t height = readLE32(data + 12), width = readLE32(data + 16);
    const uint32_t headerLevels = readLE32(data + 28), fourCC = readLE32(data + 84);
    if (width == 0 || height == 0) return refuse("DDS size %u x %u is out of range", width, height);
    if (!fitsBudget("a DDS picture", width, height, PixelFormat::RGBA8888)) return false;
    if (headerLevels > uint32_t(kMaxMipmaps))
        return refuse("DDS mipmap count %u is over %d", headerLevels, kMaxMipmaps);
    // Left unset here: each case that does not return assigns both.
    BlockAlphaMode mode;
    PixelFormat compressedFormat;
    switch (fourCC) {
        case kFourCCDXT1:
            mode = BlockAlphaMode::None, compressedFormat = PixelFormat::S3TC_DXT1;
            break;
        case kFourCCDXT3:
            mode = BlockAlphaMode::Explicit, compressedFormat = PixelFormat::S3TC_DXT3;
            break;
        case kFourCCDXT5:
            mode = BlockAlphaMode::Interpolated, compressedFormat = PixelFormat::S3TC_DXT5;
            break;
        default:
            return refuse("DDS data is not DXT1, DXT3 or DXT5");
    }
    const size_t blockSize = blockSizeFor(mode);
    BlockLevel levels[kMaxMipmaps];
    // A header count of 0 means one level, the picture itself. The result can be lower than the
    // header's count, and everything below uses the result.
    const int count = blockLevels(width, height, headerLevels <= 1 ? 1 : int(headerLevels), blockSize, levels);
    uint64_t compressedTotal = 0, decodedTotal = 0;
    for (int i = 0; i < count; ++i) {
        compressedTotal += levels[i].compressedSize;
        decodedTotal += uint64_t(levels[i].width) * levels[i].height * 4;
    }
    const size_t bodyLength = size_t(length) - kDdsHeaderSize;
    if (compressedTotal > bodyLength) return refuse("DDS levels run past the data");
    const unsigned char* body = data + kDdsHeaderSize;
    const bool inSoftware = !TextureCapabilities::current().supportsS3TC;
    // Needed only when decoding: the earlier check covered the first level alone, while this total
    // includes the smaller ones. A 4 x 4 picture with three levels decodes to 64 + 16 + 4 = 84
    // bytes.
    if (inSoftware && !levelsFitBudget("a DDS picture", width, height, count, decodedTotal)) return false;

    // No member is changed before this point, so a refusal above leaves the image as it was.
    _width = int(width);
    _height = int(height);
    if (!inSoftware) {
        _renderFormat = compressedFormat;
        // The whole body is kept, including bytes after the last level; the level table, not this
        // length, tells where each level ends.
        _dataLen = ssize_t(bodyLength);
        _data = static_cast<unsigned char*>(std::malloc(bodyLength));
        if (!_data) return false;
        std::memcpy(_data, body, bodyLength);
        uint64_t offset = 0;
        for (int i = 0; i < count; ++i) {
            // Levels are views into the one buffer and must not be freed on their own. Level 0
            // starts at `_data`.
            _mipmaps[i] = {_data + offset, int(levels[i].compressedSize)};
            offset += levels[i].compressedSize;
        }
    } else {
        _renderFormat = PixelFormat::RGBA8888;
        _dataLen = ssize_t(decodedTotal);
        _data = static_cast<unsigned char*>(std::calloc(size_t(decodedTotal), 1));
        if (!_data) return false;
        // Two cursors, since a level's compressed and decoded sizes differ.
        uint64_t in = 0, out = 0;
        for (int i = 0; i < count; ++i) {
            decodeS3tcLevel(body + in, _data + out, levels[i].width, levels[i].height, mode);
            _mipmaps[i] = {_data + out, int(uint64_t(levels[i].width) * levels[i].height * 4)};
            in += levels[i].compressedSize;
            out += uint64_t(levels[i].width) * levels[i].height * 4;
        }
    }
    _numberOfMipmaps = count;
    return true;
}

bool Image::initWithKtxData(const unsigned char* data, ssize_t length) {
    // The last field read, the key/value length, occupies the final four of these bytes.
    if (size_t(length) < kKtxHeaderSize) return refuse("KTX header is shorter than %zu bytes", kKtxHeaderSize);
    const uint32_t internalFormat = readLE32(data + 28);
    const uint32_t width = readLE32(data + 36), height = readLE32(data + 40);
    const uint32_t headerLevels = readLE32(data + 56), keyValueLength = readLE32(data + 60);
    if (width == 0 || height == 0) return refuse("KTX size %u x %u is out of range", width, height);
    if (!fitsBudget("a KTX picture", width, height, PixelFormat::RGBA8888)) return false;
    // Unlike in the DDS reader, a count of 0 is refused here.
    if (headerLevels == 0 || headerLevels > uint32_t(kMaxMipmaps)) {
        return refuse("KTX mipmap count %u is out of range", headerLevels);
    }
    BlockAlphaMode mode;
    PixelFormat compressedFormat;
    switch (internalFormat) {
        case kGLAtcInterpolatedAlpha:
            mode = BlockAlphaMode::Interpolated, compressedFormat = PixelFormat::ATC_INTERPOLATED_ALPHA;
            break;
        case kGLAtcExplicitAlpha:
            mode = BlockAlphaMode::Explicit, compressedFormat = PixelFormat::ATC_EXPLICIT_ALPHA;
            break;
        case kGLAtcRgb:
            mode = BlockAlphaMode::None, compressedFormat = PixelFormat::ATC_RGB;
            break;
        default:
            return refuse("KTX internal format 0x%04X is not ATC", internalFormat);
    }
    // Level data starts after the key/value data and the first level's size
    // word; every later level is preceded by its own size word.
    const uint64_t start = kKtxHeaderSize + uint64_t(keyValueLength) + 4;
    // The sum was made in 64 bits, so a huge key/value length cannot wrap past this test, and the
    // subtraction for the body length below cannot go negative.
    if (start > uint64_t(length)) return refuse("KTX key/value data runs past the file");
    const size_t blockSize = blockSizeFor(mode);
    BlockLevel levels[kMaxMipmaps];
    const int count = blockLevels(width, height, int(headerLevels), blockSize, levels);
    const uint64_t bodyLength = uint64_t(length) - start;
    uint64_t offset = 0, decodedTotal = 0;
    for (int i = 0; i < count; ++i) {
        // Level sizes come from the picture size; the size words in the file are stepped over, not
        // read. With levels of 32 and 8 bytes, the second starts at 36 and the body must hold 44.
        if (offset + levels[i].compressedSize > bodyLength) return refuse("KTX level %d runs past the data", i);
        // The 4 skips the size word before the next level. After the last level it is added too
        // but never tested, so a file may end right there.
        offset += levels[i].compressedSize + 4;
        decodedTotal += uint64_t(levels[i].width) * levels[i].height * 4;
    }
    const unsigned char* body = data + start;
    const bool inSoftware = !TextureCapabilities::current().supportsATITC;
    if (inSoftware && !levelsFitBudget("a KTX picture", width, height, count, decodedTotal)) return false;

    _width = int(width);
    _height = int(height);
    offset = 0;
    if (!inSoftware) {
        _renderFormat = compressedFormat;
        _dataLen = ssize_t(bodyLength);
        // malloc(0) may return null, which the next line would take for a failure.
        _data = static_cast<unsigned char*>(std::malloc(bodyLength ? size_t(bodyLength) : 1));
        if (!_data) return false;
        std::memcpy(_data, body, size_t(bodyLength));
        for (int i = 0; i < count; ++i) {
            _mipmaps[i] = {_data + offset, int(levels[i].compressedSize)};
            // The body was copied with its size words in place, so the offsets must step over them
            // as in the check above.
            offset += levels[i].compressedSize + 4;
        }
    } else {
        _renderFormat = PixelFormat::RGBA8888;
        _dataLen = ssize_t(decodedTotal);
        _data = static_cast<unsigned char*>(std::calloc(size_t(decodedTotal), 1));
        if (!_data) return false;
        uint64_t out = 0;
        for (int i = 0; i < count; ++i) {
            decodeAtcLevel(body + offset, _data + out, levels[i].width, levels[i].height, mode);
            _mipmaps[i] = {_data + out, int(uint64_t(levels[i].width) * levels[i].height * 4)};
            // Only the input has size words between levels; the decoded levels are packed end to
            // end.
            offset += levels[i].compressedSize + 4;
            out += uint64_t(levels[i].width) * levels[i].height * 4;
        }
    }
    _numberOfMipmaps = count;
    return true;
}

}  // namespace stage2d
