// The PVR texture container, versions 2 and 3.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/base/Utils.h"
#include "foundation/formats/Etc1.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageInternal.h"
#include "renderer/image/PvrtcDecoder.h"
#include "renderer/texture/TextureCapabilities.h"

namespace stage2d {

using namespace image_internal;

namespace {

// The last field read from a version 3 header, the metadata length, occupies bytes 48 to 51, and
// the version 2 tag sits at 44 to 47. One length check against this size therefore covers the
// header reads of both versions.
constexpr size_t kHeaderSize = 52;
// Compared with the first four bytes read as little-endian, so a matching file starts with the
// bytes 50 56 52 03.
constexpr uint32_t kVersion3 = 0x03525650;

enum class PvrV2Code : uint32_t {
    RGBA4444 = 0x10,
    RGBA5551 = 0x11,
    RGBA8888 = 0x12,
    RGB565 = 0x13,
    RGB888 = 0x15,
    I8 = 0x16,
    AI88 = 0x17,
    PVRTC2BPP_RGBA = 0x18,
    PVRTC4BPP_RGBA = 0x19,
    BGRA8888 = 0x1A,
    A8 = 0x1B,
};

// The enum has a fixed underlying type, so casting an unlisted code is well defined: it matches no
// case, falls out of the switch and returns false with *format left unwritten. Callers must not
// read the format after a false return.
bool v2Format(uint32_t code, PixelFormat* format) {
    switch (PvrV2Code(code)) {
        case PvrV2Code::RGBA4444:
            *format = PixelFormat::RGBA4444;
            return true;
        case PvrV2Code::RGBA5551:
            *format = PixelFormat::RGB5A1;
            return true;
        case PvrV2Code::RGBA8888:
            *format = PixelFormat::RGBA8888;
            return true;
        case PvrV2Code::RGB565:
            *format = PixelFormat::RGB565;
            return true;
        case PvrV2Code::RGB888:
            *format = PixelFormat::RGB888;
            return true;
        case PvrV2Code::I8:
            *format = PixelFormat::I8;
            return true;
        case PvrV2Code::AI88:
            *format = PixelFormat::AI88;
            return true;
        // Both PVRTC codes map to the variants with alpha, which is why initWithPvrV2Data tests
        // only PVRTC2A and PVRTC4A when it chooses the storage.
        case PvrV2Code::PVRTC2BPP_RGBA:
            *format = PixelFormat::PVRTC2A;
            return true;
        case PvrV2Code::PVRTC4BPP_RGBA:
            *format = PixelFormat::PVRTC4A;
            return true;
        case PvrV2Code::BGRA8888:
            *format = PixelFormat::BGRA8888;
            return true;
        case PvrV2Code::A8:
            *format = PixelFormat::A8;
            return true;
    }
    return false;
}

// Version 3 codes: small numbers name compressed formats; the others spell
// the channel order in the low four bytes and the bits per channel above.
constexpr uint64_t kV3PVRTC2 = 0, kV3PVRTC2A = 1, kV3PVRTC4 = 2, kV3PVRTC4A = 3, kV3ETC1 = 6;
constexpr uint64_t kV3DXT1 = 7, kV3DXT3 = 9, kV3DXT5 = 11;
// Read from the lowest byte up, 62 67 72 61 spells "bgra", and the four bytes above give 8 bits to
// each channel.
constexpr uint64_t kV3BGRA8888 = 0x0808080861726762ULL;

bool v3Format(uint64_t code, PixelFormat* format) {
    switch (code) {
        case kV3PVRTC2:
            *format = PixelFormat::PVRTC2;
            return true;
        case kV3PVRTC2A:
            *format = PixelFormat::PVRTC2A;
            return true;
        case kV3PVRTC4:
            *format = PixelFormat::PVRTC4;
            return true;
        case kV3PVRTC4A:
            *format = PixelFormat::PVRTC4A;
            return true;
        case kV3ETC1:
            *format = PixelFormat::ETC;
            return true;
        case kV3BGRA8888:
            *format = PixelFormat::BGRA8888;
            return true;
        case 0x0808080861626772ULL:
            *format = PixelFormat::RGBA8888;
            return true;
        case 0x0404040461626772ULL:
            *format = PixelFormat::RGBA4444;
            return true;
        // The low bytes 72 67 62 61 spell "rgba" and the high bytes, again from the lowest, are 5,
        // 5, 5 and 1 bits. Formats with fewer channels leave the unused bytes zero in both halves.
        case 0x0105050561626772ULL:
            *format = PixelFormat::RGB5A1;
            return true;
        case 0x0005060500626772ULL:
            *format = PixelFormat::RGB565;
            return true;
        case 0x0008080800626772ULL:
            *format = PixelFormat::RGB888;
            return true;
        case 0x0000000800000061ULL:
            *format = PixelFormat::A8;
            return true;
        case 0x000000080000006CULL:
            *format = PixelFormat::I8;
            return true;
        case 0x000008080000616CULL:
            *format = PixelFormat::AI88;
            return true;
        // The DXT codes end up here as well. On a GPU with S3TC initWithPvrV3Data has already
        // refused them with a message of its own; on others this false return refuses them.
        default:
            return false;
    }
}

bool isPvrtc(PixelFormat f) {
    return f == PixelFormat::PVRTC2 || f == PixelFormat::PVRTC2A || f == PixelFormat::PVRTC4 ||
           f == PixelFormat::PVRTC4A;
}

// The format the pixels end up in on this GPU: compressed formats it cannot
// take are decoded in software.
PixelFormat devicePixelFormat(PixelFormat format) {
    const TextureCapabilities& caps = TextureCapabilities::current();
    // These fallbacks have to agree with the buffers readPvrLevels fills: 4 bytes per pixel for
    // PVRTC, even for the variants without alpha, and 3 for ETC1.
    if (isPvrtc(format)) return caps.supportsPVRTC ? format : PixelFormat::RGBA8888;
    if (format == PixelFormat::ETC) return caps.supportsETC ? format : PixelFormat::RGB888;
    return format;
}

// v & (v - 1) clears the lowest set bit, so only a single-bit value gives zero: 8 & 7 is 0, but 12
// & 11 is 8. Zero would pass that test and is excluded first.
bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// How the levels of a file are stored, and whether they are decoded here.
struct LevelLayout {
    enum Storage { Uncompressed, Pvrtc2, Pvrtc4, Etc1 } storage = Uncompressed;
    int bpp = 0;          // of uncompressed levels
    bool decode = false;  // compressed levels the GPU cannot take
};

// Bytes one level occupies in the file. PVRTC levels take at least 2 x 2
// blocks; ETC1 and uncompressed levels exactly their blocks or pixels (a
// smallest level of one pixel is 1 x 1, not 2 x 2 blocks, or a legitimate
// chain of levels would run past its data).
uint64_t storedLevelSize(const LevelLayout& layout, uint32_t width, uint32_t height) {
    switch (layout.storage) {
        case LevelLayout::Pvrtc2:
            return pvrtcLevelSize(width, height, true);
        case LevelLayout::Pvrtc4:
            return pvrtcLevelSize(width, height, false);
        case LevelLayout::Etc1:
            return etc1_get_encoded_data_size(width, height);
        default:
            // The first cast makes the whole product 64-bit. bpp counts bits, hence the division:
            // 3 x 5 pixels at 16 bpp are 240 bits, or 30 bytes.
            return uint64_t(width) * height * uint64_t(layout.bpp) / 8;
    }
}

// What the levels readPvrLevels walks decode to in software (RGBA8888 for
// PVRTC, RGB888 for ETC1): counted before any is decoded, so that a chain of
// levels is held to the budget as a whole, as DDS and KTX chains are.
struct DecodedLevels {
    int count = 0;
    uint64_t bytes = 0;
};

// Steps through the body just as readPvrLevels does, without allocating. Sizes, limits and halving
// must stay the same in both loops, or the budget would be checked against a different chain. An 8
// x 8 ETC1 chain of four levels counts 192 + 48 + 12 + 3 = 255 bytes.
DecodedLevels softwareDecodedLevels(uint64_t bodyLength, uint32_t width, uint32_t height, int maxLevels,
                                    const LevelLayout& layout) {
    const bool pvrtc = layout.storage == LevelLayout::Pvrtc2 || layout.storage == LevelLayout::Pvrtc4;
    const uint64_t bytesPerPixel = pvrtc ? 4 : 3;
    uint64_t offset = 0;
    DecodedLevels levels;
    for (; offset < bodyLength && levels.count < maxLevels && levels.count < Image::kMaxMipmaps; ++levels.count) {
        const uint64_t size = storedLevelSize(layout, width, height);
        if (size == 0 || size > bodyLength - offset) break;  // refused by the walk itself
        levels.bytes += uint64_t{width} * height * bytesPerPixel;
        offset += size;
        // A side stops at 1 while the other goes on shrinking: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        width = std::max(1u, width >> 1);
        height = std::max(1u, height >> 1);
    }
    return levels;
}

}  // namespace

// Walks the levels of a PVR body (`body`, `bodyLength` bytes) for both versions.
// Compressed levels the GPU cannot take are decoded into buffers of their own.
static bool readPvrLevels(unsigned char* body, uint64_t bodyLength, uint32_t width, uint32_t height, int maxLevels,
                          const LevelLayout& layout, MipmapLevel* levels, int* levelCount, bool* unpacked) {
    uint64_t offset = 0;
    *levelCount = 0;
    // Only decoded levels need this check, since the others stay in the body the caller has
    // already allocated. It comes before the loop so that an oversized chain is refused before its
    // first buffer is allocated.
    if (layout.decode && layout.storage != LevelLayout::Uncompressed) {
        const DecodedLevels decoded = softwareDecodedLevels(bodyLength, width, height, maxLevels, layout);
        if (!levelsFitBudget("a PVR picture", width, height, decoded.count, decoded.bytes)) return false;
    }
    for (int i = 0; offset < bodyLength && i < maxLevels; ++i) {
        // Tested before a level is stored, so no index reaches kMaxMipmaps. The loop condition
        // comes first: a body that ends exactly after kMaxMipmaps levels is accepted, and one with
        // bytes left over is refused.
        if (*levelCount == Image::kMaxMipmaps) return refuse("PVR data holds more than %d levels", Image::kMaxMipmaps);
        const uint64_t remaining = bodyLength - offset;
        const uint64_t size = storedLevelSize(layout, width, height);
        // A size of zero would leave offset where it is and repeat the same position. Comparing
        // with the remaining bytes, rather than adding to offset, leaves no sum to overflow.
        if (size == 0 || size > remaining) return refuse("PVR level %d runs past the data", i);
        const unsigned char* source = body + offset;
        const bool pvrtc = layout.storage == LevelLayout::Pvrtc2 || layout.storage == LevelLayout::Pvrtc4;
        if (layout.decode && pvrtc) {
            // Required only for software decoding; levels handed on in PVRTC form are not tested
            // here. Halving keeps a power of two, so in practice the first level decides.
            if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
                return refuse("PVRTC level of %u x %u is not a power of two", width, height);
            }
            const size_t outLength = size_t(width) * height * 4;
            auto* out = static_cast<unsigned char*>(std::malloc(outLength));
            if (!out) return refuse("out of memory for a PVRTC level");
            decodePvrtcLevel(source, width, height, out, layout.storage == LevelLayout::Pvrtc2);
            // Each decoded level has its own allocation, recorded in levels. If a later level
            // fails, the earlier ones stay recorded and counted there rather than being freed
            // here.
            levels[*levelCount] = {out, int(outLength)};
            *unpacked = true;
        } else if (layout.decode) {
            const size_t outLength = size_t(width) * height * 3;
            auto* out = static_cast<unsigned char*>(std::malloc(outLength));
            if (!out) return refuse("out of memory for an ETC1 level");
            // Recorded before decoding, unlike the PVRTC branch, because this decoder can report
            // failure after the buffer exists.
            levels[*levelCount] = {out, int(outLength)};
            *unpacked = true;
            if (etc1_decode_image(source, out, width, height, 3, width * 3) != 0) {
                ++*levelCount;  // counted, so that it is freed with the others
                return refuse("ETC1 level could not be decoded");
            }
        } else {
            // Points into the body instead of copying, so the caller has to keep the body alive as
            // long as these levels are used.
            levels[*levelCount] = {body + offset, int(size)};
        }
        ++*levelCount;
        offset += size;
        width = std::max(1u, width >> 1);
        height = std::max(1u, height >> 1);
    }
    return *levelCount > 0 || refuse("PVR data holds no level");
}

// The version 2 reader returns false without a message when its tag is absent, and the version 3
// reader then gets its turn. A version 2 file refused later on takes the same route, but stops at
// the version check unless its first four bytes match.
bool Image::initWithPvrData(const unsigned char* data, ssize_t length) {
    return initWithPvrV2Data(data, length) || initWithPvrV3Data(data, length);
}

bool Image::initWithPvrV2Data(const unsigned char* data, ssize_t length) {
    if (size_t(length) < kHeaderSize || std::memcmp(data + 44, "PVR!", 4) != 0) return false;
    const TextureCapabilities& caps = TextureCapabilities::current();
    // For version 2 the answer comes from an engine-wide setting, not from the file; version 3 has
    // a header flag for it.
    _hasPremultipliedAlpha = pvrV2ImagesPremultiplied();
    // The height is stored before the width, here and in version 3.
    const uint32_t height = readLE32(data + 4), width = readLE32(data + 8);
    // Only the low byte names the format. The bits above it are dropped, so 0x8019 is read as
    // 0x19, PVRTC at 4 bits.
    const uint32_t code = readLE32(data + 16) & 0xFF;
    const uint32_t dataLength = readLE32(data + 20);
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        return refuse("PVR size %u x %u is out of range", width, height);
    }
    // A side is a power of two when rounding it up changes nothing: 256 stays 256, while 100
    // becomes 128 and is refused.
    if (!caps.supportsNPOT && (int(width) != ccNextPOT(int(width)) || int(height) != ccNextPOT(int(height)))) {
        return refuse("PVR size %u x %u is not a power of two", width, height);
    }
    PixelFormat format;
    if (!v2Format(code, &format)) return refuse("PVR pixel format 0x%02X is not read", code);
    if (format == PixelFormat::BGRA8888 && !caps.supportsBGRA8888) return refuse("BGRA8888 is not supported");
    // From here on two formats matter: format says how the file stores its levels, device what the
    // image holds after loading. The table row, the budget and _renderFormat follow device.
    const PixelFormat device = devicePixelFormat(format);
    const PixelFormatInfo* row = findPixelFormatInfo(device);
    if (!row) return refuse("PVR pixel format 0x%02X cannot be uploaded", code);
    if (!fitsBudget("a PVR picture", width, height, device)) return false;
    // The length is known to be at least kHeaderSize, so the subtraction cannot wrap. This keeps
    // the walk, which is given dataLength, inside the copied body.
    if (uint64_t(dataLength) > uint64_t(length) - kHeaderSize) return refuse("PVR level data runs past the file");

    LevelLayout layout;
    layout.bpp = row->bpp;
    if (format == PixelFormat::PVRTC2A || format == PixelFormat::PVRTC4A) {
        layout.storage = format == PixelFormat::PVRTC2A ? LevelLayout::Pvrtc2 : LevelLayout::Pvrtc4;
        layout.decode = !caps.supportsPVRTC;
    }

    const size_t bodyLength = size_t(length) - kHeaderSize;
    // Asking for at least one byte means a null result can only be a failed allocation, even when
    // nothing follows the header.
    auto* body = static_cast<unsigned char*>(std::malloc(bodyLength ? bodyLength : 1));
    if (!body) return false;
    std::memcpy(body, data + kHeaderSize, bodyLength);
    _renderFormat = device;
    _width = int(width);
    _height = int(height);
    // No level count is taken from the version 2 header: the walk goes on until dataLength is used
    // up, with kMaxMipmaps as the only other limit.
    const bool ok =
        readPvrLevels(body, dataLength, width, height, INT32_MAX, layout, _mipmaps, &_numberOfMipmaps, &_unpack);
    // Once levels are decoded nothing points into the body, so it is released on success too.
    // Otherwise _data takes it over below.
    if (!ok || _unpack) std::free(body);
    if (!ok) return false;
    if (_unpack) {
        // The same pointer as the first level, not a second allocation, so the two must not both
        // be freed.
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
    } else {
        _data = body;
        _dataLen = ssize_t(bodyLength);
    }
    return true;
}

bool Image::initWithPvrV3Data(const unsigned char* data, ssize_t length) {
    if (size_t(length) < kHeaderSize || readLE32(data) != kVersion3) return false;
    const TextureCapabilities& caps = TextureCapabilities::current();
    const uint32_t flags = readLE32(data + 4);
    const uint64_t code = readLE64(data + 8);
    const uint32_t height = readLE32(data + 24), width = readLE32(data + 28);
    const uint32_t mipmapCount = readLE32(data + 44), metadataLength = readLE32(data + 48);

    if ((code == kV3DXT1 || code == kV3DXT3 || code == kV3DXT5) && caps.supportsS3TC) {
        return refuse("PVR files with DXT data are not read");
    }
    PixelFormat format;
    if (!v3Format(code, &format)) return refuse("PVR pixel format 0x%016llX is not read", (unsigned long long)code);
    if (format == PixelFormat::BGRA8888 && !caps.supportsBGRA8888) return refuse("BGRA8888 is not supported");
    const PixelFormat device = devicePixelFormat(format);
    const PixelFormatInfo* row = findPixelFormatInfo(device);
    if (!row) return refuse("PVR pixel format 0x%016llX cannot be uploaded", (unsigned long long)code);
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        return refuse("PVR size %u x %u is out of range", width, height);
    }
    if (!fitsBudget("a PVR picture", width, height, device)) return false;
    // Keeps the later cast to int in range and the number of levels the walk may store within
    // kMaxMipmaps.
    if (mipmapCount == 0 || mipmapCount > uint32_t(kMaxMipmaps)) {
        return refuse("PVR mipmap count %u is out of range", mipmapCount);
    }
    // Bodies start after the metadata, and this check keeps the bodyLength subtraction from
    // wrapping. Metadata that fills the rest of the file passes, leaving an empty body that
    // readPvrLevels refuses.
    if (uint64_t(metadataLength) > uint64_t(length) - kHeaderSize) return refuse("PVR metadata runs past the file");
    // The flag can only switch this on; when it is clear, the member keeps the value it had.
    if (flags & 0x02) _hasPremultipliedAlpha = true;

    LevelLayout layout;
    layout.bpp = row->bpp;
    if (isPvrtc(format)) {
        // Variants with and without alpha take the same space, so only the bits per pixel choose
        // the storage.
        const bool twoBit = format == PixelFormat::PVRTC2 || format == PixelFormat::PVRTC2A;
        layout.storage = twoBit ? LevelLayout::Pvrtc2 : LevelLayout::Pvrtc4;
        layout.decode = !caps.supportsPVRTC;
    } else if (format == PixelFormat::ETC) {
        layout.storage = LevelLayout::Etc1;
        layout.decode = !caps.supportsETC;
    }

    const size_t bodyLength = size_t(length) - kHeaderSize - metadataLength;
    auto* body = static_cast<unsigned char*>(std::malloc(bodyLength ? bodyLength : 1));
    if (!body) return false;
    std::memcpy(body, data + kHeaderSize + metadataLength, bodyLength);
    _renderFormat = device;
    _width = int(width);
    _height = int(height);
    bool ok =
        readPvrLevels(body, bodyLength, width, height, int(mipmapCount), layout, _mipmaps, &_numberOfMipmaps, &_unpack);
    // Data that ends early, at a level boundary, passes the walk but not this test: a header
    // promising 4 levels over data for 3 is refused. Bytes beyond the promised levels are ignored.
    // It must run before the release below, so that a refusal also frees the body.
    if (ok && _numberOfMipmaps != int(mipmapCount)) ok = refuse("PVR data holds fewer levels than its header says");
    if (!ok || _unpack) std::free(body);
    if (!ok) return false;
    if (_unpack) {
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
    } else {
        _data = body;
        _dataLen = ssize_t(bodyLength);
    }
    return true;
}

}  // namespace stage2d
