/*
 * Turns a file or memory buffer into pixels an image owns, whatever the container. Loading by path
 * reads the bytes and passes them on; the data path then strips one compression layer, recognises
 * the format by its leading bytes and hands over to that format's reader, with TGA as the
 * fallback. Size checks shared by the readers refuse oversized pictures and log why. Whatever a
 * failed reader left behind is cleared by reset, which also runs before each load and in the
 * destructor. Two process-wide switches hold the premultiplied alpha settings.
 */
#include "renderer/image/Image.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/base/Log.h"
#include "foundation/formats/Etc1.h"
#include "foundation/formats/ZipUtils.h"
#include "platform/FileUtils.h"
#include "renderer/image/DecodeBudget.h"
#include "renderer/image/ImageInternal.h"
#include "renderer/image/TgaReader.h"
#include "renderer/texture/TextureSizeRule.h"

namespace stage2d {

namespace image_internal {

namespace {
// Atomic so that a setter may run while another thread decodes. Relaxed loads are enough because
// the flags guard no other data.
std::atomic<bool> g_pngPremultiply{true};
std::atomic<bool> g_pvrV2Premultiplied{false};
}  // namespace

// Returns false in every case, so a reader can log and fail in one statement. Text beyond 511
// characters is cut off.
bool refuse(const char* format, ...) {
    char reason[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    log("Image: %s", reason);
    return false;
}

// Applies two limits in turn: the fixed decode budget, then the texture size rule for the format.
// The reason buffer is written only when the answer is false.
bool pictureMayBeDecoded(const char* what, uint64_t width, uint64_t height, PixelFormat decoded, char* reason,
                         size_t reasonSize) {
    const PixelFormatInfo* info = findPixelFormatInfo(decoded);
    // Formats under 8 bits a pixel count as one byte, since 4 / 8 would give 0 and make any area
    // look free. An unknown format counts as four.
    const uint64_t bytesPerPixel = info != nullptr ? uint64_t(std::max(info->bpp / 8, 1)) : 4;
    if (!DecodeBudget::allows(width, height, bytesPerPixel)) {
        std::snprintf(reason, reasonSize, "%s of %llu x %llu pixels is larger than an image may be", what,
                      (unsigned long long)width, (unsigned long long)height);
        return false;
    }
    const std::string refusal = textureSizeRefusalForDecoding(width, height, decoded);
    if (refusal.empty()) return true;
    std::snprintf(reason, reasonSize, "%s of %llu x %llu pixels is refused before decoding: %s", what,
                  (unsigned long long)width, (unsigned long long)height, refusal.c_str());
    return false;
}

bool fitsBudget(const char* what, uint64_t width, uint64_t height, PixelFormat decoded) {
    char reason[512];
    // The finished reason goes in as an argument, not as the format, so a percent sign in it is
    // not interpreted.
    return pictureMayBeDecoded(what, width, height, decoded, reason, sizeof reason) || refuse("%s", reason);
}

// Checks the sum over all levels, which can be too large when the first level alone fits: 8192 x
// 8192 at four bytes is exactly 256 MiB, so one more level goes over.
bool levelsFitBudget(const char* what, uint64_t width, uint64_t height, int levels, uint64_t decodedBytes) {
    if (decodedBytes <= DecodeBudget::kMaxBytes) return true;
    return refuse(
        "%s of %llu x %llu pixels in %d levels is larger than an image may be: its levels decode to %llu "
        "bytes, over %llu",
        what, (unsigned long long)width, (unsigned long long)height, levels, (unsigned long long)decodedBytes,
        (unsigned long long)DecodeBudget::kMaxBytes);
}

bool pngPremultiplyEnabled() { return g_pngPremultiply.load(std::memory_order_relaxed); }
bool pvrV2ImagesPremultiplied() { return g_pvrV2Premultiplied.load(std::memory_order_relaxed); }

}  // namespace image_internal

using namespace image_internal;

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Compared with the first four bytes read as a little-endian word, so the file begins 50 56 52 03.
constexpr uint32_t kPvrV3Version = 0x03525650;
constexpr size_t kPvrHeaderSize = 52;
constexpr size_t kPkmHeaderSize = 16;

// Declared early because detectFormat needs it before its definition at the end.
bool etcHeaderValid(const unsigned char* data, ssize_t length);

// The ASTC file header's magic number, 0x5CA1AB13 little-endian.
bool isAstcData(const unsigned char* data, ssize_t length) {
    return length >= 16 && std::memcmp(data, "\x13\xAB\xA1\x5C", 4) == 0;
}

}  // namespace

Image::Image() = default;

Image::~Image() { reset(); }

// Storage comes in two shapes: with _unpack set, each level has its own block; otherwise _data is
// the one block to free. All of them must come from malloc. Pointers and counts are cleared
// afterwards, so a second call does nothing. Size and pixel format keep their old values.
void Image::reset() {
    if (_unpack) {
        for (int i = 0; i < _numberOfMipmaps; ++i) std::free(_mipmaps[i].address);
    } else {
        std::free(_data);
    }
    _data = nullptr;
    _dataLen = 0;
    _unpack = false;
    _numberOfMipmaps = 0;
    for (auto& level : _mipmaps) level = MipmapLevel{};
}

bool Image::initWithImageFile(const std::string& path) {
    _filePath = FileUtils::getInstance()->fullPathForFilename(path);
    return initWithResolvedImageFile(_filePath);
}

bool Image::initWithResolvedImageFile(const std::string& fullPath) {
    // When called from initWithImageFile, fullPath refers to _filePath itself; assigning a string
    // to itself is harmless.
    _filePath = fullPath;
    ssize_t size = 0;
    unsigned char* bytes = FileUtils::getInstance()->readFileBytes(fullPath, "rb", &size);
    if (!bytes || size <= 0) {
        std::free(bytes);
        return false;
    }
    bool ok = initWithImageData(bytes, size);
    // The file bytes go away here, so no reader may leave _data or a level pointing into them.
    std::free(bytes);
    return ok;
}

// Looks only at signatures, and tests the length before each comparison so that short input is
// never read past its end. A match doesn't mean the rest of the file is valid.
Image::Format Image::detectFormat(const unsigned char* data, ssize_t length) {
    if (!data || length <= 0) return Format::UNKNOWN;
    if (length > 8 && std::memcmp(data, kPngSignature, 8) == 0) return Format::PNG;
    if (length > 4 && data[0] == 0xFF && data[1] == 0xD8) return Format::JPG;
    if (length > 4 && (std::memcmp(data, "II\x2A\x00", 4) == 0 || std::memcmp(data, "MM\x00\x2A", 4) == 0)) {
        return Format::TIFF;
    }
    if (length > 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        return Format::WEBP;
    }
    // One header variant has its mark at byte 44, the other at the start. Requiring the full 52
    // bytes keeps both reads in range.
    if (size_t(length) >= kPvrHeaderSize &&
        (std::memcmp(data + 44, "PVR!", 4) == 0 || readLE32(data) == kPvrV3Version)) {
        return Format::PVR;
    }
    if (etcHeaderValid(data, length)) return Format::ETC;
    if (length >= 3 && std::memcmp(data, "DDS", 3) == 0) return Format::S3TC;
    // The letters start at the second byte of the KTX identifier, hence data + 1.
    if (length >= 4 && std::memcmp(data + 1, "KTX", 3) == 0) return Format::ATITC;
    return Format::UNKNOWN;
}

// Null or empty input returns before reset and leaves the old picture; any later failure leaves
// none. The data must not be this image's own pixels, which reset frees before they are read.
bool Image::initWithImageData(const unsigned char* data, ssize_t length) {
    if (!data || length < 1) return false;
    reset();

    // One layer of CCZ or gzip is removed before the format is sniffed.
    unsigned char* unpacked = nullptr;
    ssize_t unpackedLength = 0;
    if (ZipUtils::isCCZBuffer(data, length)) {
        unpackedLength = ZipUtils::inflateCCZBuffer(data, length, &unpacked);
    } else if (ZipUtils::isGZipBuffer(data, length)) {
        unpackedLength = ZipUtils::inflateMemory(data, length, &unpacked);
    } else {
        // Plain data is used in place, without a copy. From here on, unpacked == data means the
        // buffer belongs to the caller and must not be freed.
        unpacked = const_cast<unsigned char*>(data);
        unpackedLength = length;
    }
    if (!unpacked || unpackedLength < 1) {
        if (unpacked != data) std::free(unpacked);
        return refuse("the compressed container could not be unpacked");
    }

    bool ok = false;
    _fileType = detectFormat(unpacked, unpackedLength);
    switch (_fileType) {
        case Format::PNG:
            ok = initWithPngData(unpacked, unpackedLength);
            break;
        case Format::JPG:
            ok = initWithJpegData(unpacked, unpackedLength);
            break;
        case Format::PVR:
            ok = initWithPvrData(unpacked, unpackedLength);
            break;
        case Format::ETC:
            ok = initWithPkmData(unpacked, unpackedLength);
            break;
        case Format::S3TC:
            ok = initWithDdsData(unpacked, unpackedLength);
            break;
        case Format::ATITC:
            ok = initWithKtxData(unpacked, unpackedLength);
            break;
        // Recognised but not decoded. Listing them keeps them out of the default branch, where the
        // TGA reader would try to parse them.
        case Format::TIFF:
        case Format::WEBP:
            ok = false;
            break;
        default:
            // TGA has no signature, so anything unknown goes to its reader;
            // an ASTC picture (which no reader here decodes) would only be
            // turned down there without a word.
            ok = isAstcData(unpacked, unpackedLength) ? refuse("ASTC pictures are not read")
                                                      : initWithTgaData(unpacked, unpackedLength);
            break;
    }
    if (unpacked != data) std::free(unpacked);
    // A reader may fail after storing some pixels or levels; this frees them.
    if (!ok) reset();
    return ok;
}

bool Image::initWithTgaData(const unsigned char* data, ssize_t length) {
    // The reader decodes at once: its header is looked at first. Image types
    // and depths the reader does not make into pictures are left to it.
    constexpr size_t kTgaHeaderSize = 18;
    if (length >= ssize_t(kTgaHeaderSize)) {
        const unsigned type = data[2], depth = data[16];
        PixelFormat decoded = PixelFormat::NONE;
        // Types 2 and 10 are plain and run-length true colour, type 3 is plain greyscale. The
        // mapping has to match initWithTgaInfo, or the budget would be checked for a different
        // format from the one stored.
        if (type == 2 || type == 10) {
            decoded = depth == 16   ? PixelFormat::RGB5A1
                      : depth == 24 ? PixelFormat::RGB888
                      : depth == 32 ? PixelFormat::RGBA8888
                                    : PixelFormat::NONE;
        } else if (type == 3 && depth == 8) {
            decoded = PixelFormat::I8;
        }
        if (decoded != PixelFormat::NONE &&
            !fitsBudget("a TGA picture", readLE16(data + 12), readLE16(data + 14), decoded)) {
            return false;
        }
    }
    TgaImageInfo* info = tgaReadBuffer(data, size_t(length));
    bool ok = info && info->status == TGA_OK && initWithTgaInfo(info);
    // Runs on success too: by then initWithTgaInfo has taken the pixels out of info, so they are
    // not destroyed with it.
    tgaDestroy(info);
    return ok;
}

// Every return of false comes before the pixels are taken, so info still owns them then. _data is
// overwritten without being freed, which relies on the reset in initWithImageData.
bool Image::initWithTgaInfo(TgaImageInfo* info) {
    if (info->type == 2 || info->type == 10) {
        switch (info->pixelDepth) {
            case 16:
                _renderFormat = PixelFormat::RGB5A1;
                break;
            case 24:
                _renderFormat = PixelFormat::RGB888;
                break;
            case 32:
                _renderFormat = PixelFormat::RGBA8888;
                break;
            default:
                return false;
        }
    } else if (info->type == 3 && info->pixelDepth == 8) {
        _renderFormat = PixelFormat::I8;
    } else {
        return false;
    }
    if (info->width <= 0 || info->height <= 0) return false;
    _width = info->width;
    _height = info->height;
    _data = info->imageData;  // the image owns the pixels from here on
    info->imageData = nullptr;
    // Whole bytes per pixel: 100 x 50 at 24 bits gives 100 * 50 * 3 = 15000.
    _dataLen = ssize_t(_width) * _height * (info->pixelDepth / 8);
    _fileType = Format::TGA;
    return true;
}

// Copies tightly packed four-byte pixels; bytes beyond width x height x 4 are ignored. Bad
// arguments or short data leave the old picture alone, but a failed allocation comes after reset
// and leaves the image empty. The source must not be this image's own buffer.
bool Image::initWithRawData(const unsigned char* data, ssize_t length, int width, int height, int /*bitsPerComponent*/,
                            bool premultiplied) {
    if (width <= 0 || height <= 0 || !data) return false;
    // Widened before multiplying, because the product of two large int sides can overflow an int.
    const ssize_t needed = ssize_t(width) * height * 4;
    if (length < needed) return refuse("raw data of %zd bytes is shorter than %d x %d x 4", length, width, height);
    reset();
    _data = static_cast<unsigned char*>(std::malloc(size_t(needed)));
    if (!_data) return false;
    std::memcpy(_data, data, size_t(needed));
    _dataLen = needed;
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = premultiplied;
    return true;
}

// Works in place on four-byte pixels with alpha last and checks neither format nor flag: the
// caller must have such pixels, and a second run would darken them again.
void Image::premultiplyAlpha() {
    unsigned char* p = _data;
    const size_t pixels = size_t(_width) * size_t(_height);
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        // Adding 1 lets a shift replace division by 255. Alpha 255 gives weight 256 and keeps the
        // colour, alpha 0 always gives 0, and colour 200 at alpha 128 becomes 200 * 129 >> 8 =
        // 100.
        const unsigned int weight = p[3] + 1u;
        p[0] = (unsigned char)((p[0] * weight) >> 8);
        p[1] = (unsigned char)((p[1] * weight) >> 8);
        p[2] = (unsigned char)((p[2] * weight) >> 8);
    }
    _hasPremultipliedAlpha = true;
}

bool Image::hasAlpha() const {
    const PixelFormatInfo* info = findPixelFormatInfo(_renderFormat);
    return info && info->alpha;
}

bool Image::isCompressed() const {
    const PixelFormatInfo* info = findPixelFormatInfo(_renderFormat);
    return info && info->compressed;
}

// Gives 0 when the pixel format is not in the table, so callers should check before dividing by
// it.
int Image::getBitPerPixel() const {
    const PixelFormatInfo* info = findPixelFormatInfo(_renderFormat);
    return info ? info->bpp : 0;
}

// Applies to the whole process, not to one image; pictures already decoded are not changed.
void Image::setPNGPremultipliedAlphaEnabled(bool enabled) { g_pngPremultiply = enabled; }

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    g_pvrV2Premultiplied = haveAlphaPremultiplied;
}

namespace {

bool etcHeaderValid(const unsigned char* data, ssize_t length) {
    // The length is tested first so that the validity check has a whole header to read. The cast
    // would turn a negative length into a huge one; detectFormat has already turned those away.
    return size_t(length) >= kPkmHeaderSize && etc1_pkm_is_valid(data);
}

}  // namespace

}  // namespace stage2d
