/*
 * Checks how Image decodes PNG, JPEG and raw pixels, how it tells formats apart, and what it
 * writes back. Most tests build a file in memory with the image_test writers, decode it into an
 * ImageHolder and compare render format, size and bytes. PNG results are compared exactly, JPEG
 * pixels mostly within a tolerance because the format is lossy. Saved PNG files are read back with
 * libpng directly, so that a mistake shared by Image's reader and writer cannot hide. The
 * premultiply switch is static state on Image, which the tests share.
 */
#include <png.h>

#include <jpeglib.h>
#include <cstdio>

#include "engine/renderer/image/ImageTestSupport.h"
#include "platform/FileUtils.h"

namespace {

using namespace stage2d;
using namespace image_test;

struct PremultiplyCase {
    Bytes in, expected;
};

TEST(ImagePng, RgbaIsPremultipliedWithTheIntegerRule) {
    // The expected colours follow (c x (alpha + 1)) >> 8. At alpha 128, 200 x 129 is 25,800 and
    // gives 100; at 255 the factor is 256, which leaves a colour unchanged; at 0 a colour of 255
    // or less becomes 0.
    const PremultiplyCase cases[] = {
        {{200, 100, 50, 128}, {100, 50, 25, 128}},
        {{200, 100, 50, 255}, {200, 100, 50, 255}},
        {{200, 100, 50, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 1}, {1, 1, 1, 1}},  // (255 x 2) >> 8, not 255 x 1 / 255
    };
    for (const auto& c : cases) {
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, pngBytes(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, c.in)));
        EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
        EXPECT_TRUE(image->hasPremultipliedAlpha());
        EXPECT_EQ(imageBytes(image.image), c.expected);
    }
}

TEST(ImagePng, PaletteWithTransparencyFollowsThePremultiplySwitch) {
    const Bytes palette = {200, 100, 50, 10, 20, 30};
    const Bytes transparency = {128, 255};
    const Bytes indices = {0x10};  // 4-bit: pixel 0 uses entry 1, pixel 1 entry 0
    for (bool enabled : {true, false}) {
        // Set before decoding, since the switch acts while the pixels are read.
        Image::setPNGPremultipliedAlphaEnabled(enabled);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, pngBytes(2, 1, PNG_COLOR_TYPE_PALETTE, 4, indices, palette, transparency)));
        EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
        EXPECT_EQ(image->hasPremultipliedAlpha(), enabled);
        // Entry 1 is opaque and reads the same either way; entry 0 has alpha 128, so 200, 100, 50
        // becomes 100, 50, 25 only with the switch on.
        const Bytes expected =
            enabled ? Bytes{10, 20, 30, 255, 100, 50, 25, 128} : Bytes{10, 20, 30, 255, 200, 100, 50, 128};
        EXPECT_EQ(imageBytes(image.image), expected);
    }
    // The setting outlives this test, and RgbaIsPremultipliedWithTheIntegerRule relies on it being
    // on without setting it.
    Image::setPNGPremultipliedAlphaEnabled(true);
}

// Low depths are widened and high ones cut to 8 bits. 0xA0 starts with the bits 1, 0, 1, which
// become 255, 0, 255; a 16-bit sample keeps its high byte, so 0x1234 becomes 0x12.
TEST(ImagePng, ColourTypesAndDepthsMapToRenderFormats) {
    struct Case {
        int colourType, bitDepth;
        uint32_t width;
        Bytes pixels;
        PixelFormat format;
        Bytes expected;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1, 3, {0xA0}, PixelFormat::I8, {255, 0, 255}},
        {PNG_COLOR_TYPE_GRAY, 8, 2, {7, 9}, PixelFormat::I8, {7, 9}},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 1, {90, 128}, PixelFormat::AI88, {90, 128}},  // never premultiplied
        {PNG_COLOR_TYPE_RGB, 8, 1, {1, 2, 3}, PixelFormat::RGB888, {1, 2, 3}},
        {PNG_COLOR_TYPE_RGB, 16, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, PixelFormat::RGB888, {0x12, 0x56, 0x9A}},
    };
    for (const auto& c : cases) {
        // Puts type and depth in one number: RGB (2) at 16 bits shows as 216.
        SCOPED_TRACE(c.colourType * 100 + c.bitDepth);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, pngBytes(c.width, 1, c.colourType, c.bitDepth, c.pixels)));
        EXPECT_EQ(image->getRenderFormat(), c.format);
        EXPECT_EQ(image->getWidth(), int(c.width));
        EXPECT_EQ(image->getHeight(), 1);
        EXPECT_EQ(imageBytes(image.image), c.expected);
        EXPECT_FALSE(image->hasPremultipliedAlpha());
    }
}

TEST(ImageJpeg, DecodesColourAndGreyToNearTheirPixels) {
    // Left half red-ish, right half green-ish; JPEG is lossy, so near values.
    Bytes rgb;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            rgb.push_back(x < 8 ? 240 : 20);
            rgb.push_back(x < 8 ? 20 : 240);
            rgb.push_back(30);
        }
    }
    ImageHolder colour;
    ASSERT_TRUE(decode(colour.image, jpegBytes(16, 4, 3, rgb)));
    EXPECT_EQ(colour->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(colour->getFileType(), Image::Format::JPG);
    ASSERT_EQ(colour->getDataLen(), 16 * 4 * 3);
    const unsigned char* p = colour->getData();
    // Samples the outermost columns, away from the colour edge in the middle, where libjpeg's
    // default chroma subsampling mixes the two halves.
    EXPECT_NEAR(p[0], 240, 6);
    EXPECT_NEAR(p[1], 20, 6);
    EXPECT_NEAR(p[15 * 3 + 1], 240, 6);
    EXPECT_NEAR(p[15 * 3], 20, 6);

    ImageHolder grey;
    // A uniform block has no detail to lose, hence the tighter tolerance of 2.
    ASSERT_TRUE(decode(grey.image, jpegBytes(8, 8, 1, Bytes(64, 77))));
    EXPECT_EQ(grey->getRenderFormat(), PixelFormat::I8);
    ASSERT_EQ(grey->getDataLen(), 64);
    EXPECT_NEAR(grey->getData()[63], 77, 2);
}

// What libjpeg only warns about loads: a missing end marker, junk between
// markers, a damaged or missing end of the scan (padded). Errors still fail.
TEST(ImageJpeg, WarningsOnlyDecodeLeniently) {
    const Bytes jpeg = jpegBytes(64, 64, 3, gradient(64 * 64 * 3));
    ImageHolder whole;
    ASSERT_TRUE(decode(whole.image, jpeg));
    // The start-of-scan segment, walking the segments from the start marker.
    size_t scanMarker = 2;
    // A segment is a two-byte marker and a length that counts itself but not the marker, so each
    // step is 2 + length. A JFIF segment of length 16 at offset 2 leads to offset 20.
    while (scanMarker + 3 < jpeg.size() && jpeg[scanMarker + 1] != 0xDA) {
        scanMarker += 2 + size_t(jpeg[scanMarker + 2] << 8 | jpeg[scanMarker + 3]);
    }
    // Steps over the start-of-scan header to the first byte of compressed data.
    const size_t scanStart = scanMarker + 2 + size_t(jpeg[scanMarker + 2] << 8 | jpeg[scanMarker + 3]);
    ASSERT_LT(scanStart, jpeg.size());
    const size_t app0End = 4 + size_t(jpeg[4] << 8 | jpeg[5]);  // the JFIF segment after the start marker

    Bytes noEnd(jpeg.begin(), jpeg.end() - 2);
    Bytes junk = jpeg;
    // Inserted exactly between two segments; inside one, the bytes would change its content
    // instead of being skipped as junk.
    junk.insert(junk.begin() + ptrdiff_t(app0End), {0x12, 0x34, 0x56, 0x78});
    Bytes damagedTail = jpeg;
    // Overwrites the ten bytes before the end marker. A run of 0xFF counts as fill before a
    // marker, so the scan seems to end early.
    for (size_t i = damagedTail.size() - 12; i < damagedTail.size() - 2; ++i) damagedTail[i] = 0xFF;
    // Keeps four bytes of compressed data, so nearly the whole picture has to be padded.
    Bytes cutScan(jpeg.begin(), jpeg.begin() + ptrdiff_t(scanStart + 4));
    const std::pair<const char*, const Bytes*> lenient[] = {
        {"no end marker", &noEnd},
        {"junk between markers", &junk},
        {"damaged tail", &damagedTail},
        {"scan cut short", &cutScan},
    };
    for (auto [name, bytes] : lenient) {
        SCOPED_TRACE(name);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, *bytes));
        // Only the size is checked here, because padded areas need not match the original pixels.
        EXPECT_EQ(image->getWidth(), 64);
        EXPECT_EQ(image->getHeight(), 64);
        EXPECT_EQ(image->getDataLen(), 64 * 64 * 3);
    }
    // Where the data survived, the picture is the picture.
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, junk));
    EXPECT_EQ(imageBytes(image.image), imageBytes(whole.image));

    // No scan at all is an error, not a warning.
    Bytes headerOnly(jpeg.begin(), jpeg.begin() + ptrdiff_t(scanMarker));
    ImageHolder refused;
    EXPECT_FALSE(decode(refused.image, headerOnly));
}

TEST(ImageFormat, DetectionIgnoresNamesAndRefusesWhatItCannotDecode) {
    const Bytes png = pngBytes(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    const Bytes jpeg = jpegBytes(8, 8, 1, Bytes(64, 5));
    struct Case {
        const char* name;
        Bytes bytes;
        // UNKNOWN also means that the reported type is not checked. TIFF and WebP are recognised
        // even though loading them fails.
        Image::Format type;
        bool loads;
    } cases[] = {
        {"png", png, Image::Format::PNG, true},
        {"jpeg", jpeg, Image::Format::JPG, true},
        {"tiff little-endian", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, Image::Format::TIFF, false},
        {"tiff big-endian", {'M', 'M', 0, 0x2A, 0, 0, 0, 8}, Image::Format::TIFF, false},
        {"webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V'}, Image::Format::WEBP, false},
        {"bare png signature", Bytes(png.begin(), png.begin() + 8), Image::Format::UNKNOWN, false},
        {"three bytes", {1, 2, 3}, Image::Format::UNKNOWN, false},
        {"gzip of png", gzipBytes(png), Image::Format::PNG, true},
        {"gzip of gzip", gzipBytes(gzipBytes(png)), Image::Format::UNKNOWN, false},
        {"ccz of png", cczBytes(png), Image::Format::PNG, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder image;
        EXPECT_EQ(decode(image.image, c.bytes), c.loads);
        if (c.type != Image::Format::UNKNOWN) {
            EXPECT_EQ(image->getFileType(), c.type);
        }
    }

    formats_test::TempDir dir;
    ImageHolder named;
    // JPEG bytes under a PNG name: the content must decide the type, while the path is kept as
    // given.
    ASSERT_TRUE(named->initWithImageFile(dir.write("photo.png", jpeg)));
    EXPECT_EQ(named->getFileType(), Image::Format::JPG);
    EXPECT_EQ(named->getFilePath(), dir.file("photo.png"));
}

TEST(ImageRaw, CopiesRgbaAndRefusesShortData) {
    const Bytes pixels = gradient(2 * 3 * 4);
    ImageHolder image;
    // 2 x 3 RGBA pixels need 24 bytes, so 23 are refused. The next call has enough data but no
    // width. Both failures must leave the image usable for the third call.
    EXPECT_FALSE(image->initWithRawData(pixels.data(), ssize_t(pixels.size() - 1), 2, 3, 8));
    EXPECT_FALSE(image->initWithRawData(pixels.data(), ssize_t(pixels.size()), 0, 3, 8));
    // The last argument declares the pixels already premultiplied: they are copied unchanged and
    // only the flag is set.
    ASSERT_TRUE(image->initWithRawData(pixels.data(), ssize_t(pixels.size()), 2, 3, 8, true));
    EXPECT_EQ(imageBytes(image.image), pixels);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_EQ(image->getBitPerPixel(), 32);
}

// Reads a PNG back with libpng alone: its colour type, whether it carries a
// palette chunk, and its pixels.
struct PngReadBack {
    // Stays -1 if the file cannot be opened and becomes -2 on a libpng error; no PNG colour type
    // is negative, so either fails the comparison.
    int colourType = -1;
    bool hasPalette = false;
    Bytes pixels;
};

PngReadBack readPngFile(const std::string& path) {
    PngReadBack out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error, so both the reader and the file are released on this
    // path too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        out.colourType = -2;
        return out;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.colourType = png_get_color_type(png, info);
    out.hasPalette = png_get_valid(png, info, PNG_INFO_PLTE) != 0;
    const size_t rowBytes = png_get_rowbytes(png, info);
    const uint32_t height = png_get_image_height(png, info);
    out.pixels.resize(rowBytes * height);
    // Reads each row once with no transforms, so the bytes are as stored. An interlaced file would
    // need several passes.
    for (uint32_t y = 0; y < height; ++y) png_read_row(png, out.pixels.data() + y * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

TEST(ImageSave, WritesFilesTheLibrariesReadBack) {
    formats_test::TempDir dir;
    const Bytes rgba = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 4};
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(rgba.data(), ssize_t(rgba.size()), 2, 2, 8));

    struct Case {
        const char* name;
        bool toRGB;
        int colourType;
        Bytes pixels;
    } cases[] = {
        {"rgb.png", true, PNG_COLOR_TYPE_RGB, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}},
        {"UPPER.PNG", true, PNG_COLOR_TYPE_RGB, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}},
        {"rgba.png", false, PNG_COLOR_TYPE_RGB_ALPHA, rgba},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(image->saveToFile(dir.file(c.name), c.toRGB));
        PngReadBack back = readPngFile(dir.file(c.name));
        EXPECT_EQ(back.colourType, c.colourType);
        EXPECT_FALSE(back.hasPalette);
        EXPECT_EQ(back.pixels, c.pixels);
    }

    // JPEG has no alpha, so the picture comes back as RGB888; its pixels are lossy and not
    // compared.
    ASSERT_TRUE(image->saveToFile(dir.file("photo.jpg")));
    ImageHolder jpeg;
    ASSERT_TRUE(jpeg->initWithImageFile(dir.file("photo.jpg")));
    EXPECT_EQ(jpeg->getFileType(), Image::Format::JPG);
    EXPECT_EQ(jpeg->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(jpeg->getWidth(), 2);

    EXPECT_FALSE(image->saveToFile(dir.file("picture.bmp")));
    ImageHolder grey;
    ASSERT_TRUE(decode(grey.image, pngBytes(1, 1, PNG_COLOR_TYPE_GRAY, 8, {9})));
    EXPECT_FALSE(grey->saveToFile(dir.file("grey.png")));
    // A refused save must not leave any content behind under that name.
    EXPECT_FALSE(stage2d::test::readBytes(dir.file("grey.png")).size());
}

}  // namespace
