#pragma once

#include <cstdint>
#include <string>

#include "foundation/base/Ref.h"
#include "renderer/image/DecodeBudget.h"
#include "renderer/texture/PixelFormat.h"

namespace stage2d {

struct TgaImageInfo;

// One level of a mipmapped or compressed image: a view into the image's own
// buffers.
struct MipmapLevel {
    unsigned char* address = nullptr;
    int len = 0;
};

// Decoded pixels of an image file, with no GPU state. Reads PNG and JPEG (the
// system libraries), the PVR (versions 2 and 3), PKM, DDS and KTX texture
// containers, and TGA for anything it does not recognise; any of them may be
// wrapped in one layer of CCZ or gzip. TIFF and WebP are recognised and refused.
// Compressed data stays compressed when the GPU takes it
// (TextureCapabilities), else it is decoded in software.
//
// Every byte may come from a file a user or a download replaced: every header
// field, length and level count is checked against the data, every decoder
// checks the announced size against DecodeBudget before it allocates, and a
// file that does not hold what it announces is refused with a log line and
// false.
//
// Threads: an image is filled once, on any thread (the texture cache's loader
// thread fills them), then only read. initWithImageFile resolves paths through
// the file system layer and belongs to the main thread; other threads use
// initWithResolvedImageFile.
class Image : public Ref {
public:
    enum class Format : int {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    static constexpr int kMaxMipmaps = 16;
    // No side may exceed this; DecodeBudget also bounds the decoded bytes.
    static constexpr uint32_t kMaxDimension = DecodeBudget::kMaxSide;
    // The most scans a JPEG picture may have. Each scan of a progressive
    // picture walks every block of the components it covers, however little
    // it adds: 10,000 scans that only end bands kept a 4096 x 4096 picture
    // decoding for 20 s. Real pictures have about ten.
    static constexpr int kMaxJpegScans = 256;
    // The most blocks a JPEG picture's scans may decode in all, as passes over
    // the picture: scans x blocks. The scan count alone bounds nothing when each
    // scan walks the whole picture: a 3 KB arithmetic-coded picture of 16,384
    // x 16,384 in 254 refinement scans decoded for 135 s. Real pictures make
    // about five passes over each component; small pictures may make more
    // (their scans, up to kMaxJpegScans, cost little), up to a floor.
    static constexpr uint64_t kMaxJpegPassesPerBlock = 16;
    static constexpr uint64_t kJpegScanBlocksFloor = uint64_t(1) << 22;
    // The most bytes of a PNG file read after its last row while libpng
    // finishes the image data (the end of the compressed stream and its
    // checksum take a few bytes): a stream that goes on past it is refused,
    // having inflated at most about 64 MB.
    static constexpr size_t kMaxPngDataPastLastRow = 64 * 1024;

    Image();
    ~Image() override;

    bool initWithImageFile(const std::string& path);
    bool initWithResolvedImageFile(const std::string& fullPath);
    bool initWithImageData(const unsigned char* data, ssize_t length);
    // width x height RGBA8888 pixels; false when a side is 0 or `length` is
    // shorter than width x height x 4. The bits per component are not used.
    bool initWithRawData(const unsigned char* data, ssize_t length, int width, int height, int bitsPerComponent,
                         bool premultiplied = false);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    unsigned char* getData() const { return _data; }
    ssize_t getDataLen() const { return _dataLen; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    Format getFileType() const { return _fileType; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    const MipmapLevel* getMipmaps() const { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // From the render format's row of the pixel-format table; false, false
    // and 0 for a format without a row.
    bool hasAlpha() const;
    bool isCompressed() const;
    int getBitPerPixel() const;

    // Writes a PNG (".png") or JPEG (".jpg"), chosen by the extension in any
    // case; only RGB888 and RGBA8888 images. With `isToRGB` an RGBA image is
    // written without its alpha.
    bool saveToFile(const std::string& filename, bool isToRGB = true);

    static void setPNGPremultipliedAlphaEnabled(bool enabled);
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);

    static Format detectFormat(const unsigned char* data, ssize_t length);

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

private:
    bool initWithPngData(const unsigned char* data, ssize_t length);
    bool initWithJpegData(const unsigned char* data, ssize_t length);
    bool initWithPvrData(const unsigned char* data, ssize_t length);
    bool initWithPvrV2Data(const unsigned char* data, ssize_t length);
    bool initWithPvrV3Data(const unsigned char* data, ssize_t length);
    bool initWithPkmData(const unsigned char* data, ssize_t length);
    bool initWithDdsData(const unsigned char* data, ssize_t length);
    bool initWithKtxData(const unsigned char* data, ssize_t length);
    bool initWithTgaData(const unsigned char* data, ssize_t length);
    bool initWithTgaInfo(TgaImageInfo* info);

    bool saveImageToPng(const std::string& path, bool isToRGB);
    bool saveImageToJpeg(const std::string& path);

    void premultiplyAlpha();
    // Frees every buffer and returns to the empty state.
    void reset();

    unsigned char* _data = nullptr;
    ssize_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    // The levels were decoded in software into separately owned buffers;
    // _data is level 0's.
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapLevel _mipmaps[kMaxMipmaps];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
};

}  // namespace stage2d
