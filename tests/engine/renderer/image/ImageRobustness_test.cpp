// Every reader against damaged input: cut copies of each fixture at every
// length, and a seeded, time-boxed mutation run. Both run under the
// sanitizers, so a read past a buffer or a leak fails them too.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/renderer/image/ImageTestSupport.h"
#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "foundation/formats/Etc1.h"
#include "renderer/texture/Texture2D.h"
#include "support/AllocationMeter.h"
#include "support/SilencedOutput.h"

namespace {

using namespace stage2d;
using namespace image_test;

struct Fixture {
    const char* name;
    Bytes bytes;
};

Bytes block(uint32_t colours, size_t size) {
    Bytes b(size, 0x5A);
    putLE32(b, size - 4, 0xE4E4E4E4);
    putLE32(b, size - 8, colours);
    return b;
}

Bytes repeatBytes(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<Fixture> fixtures() {
    Bytes etcBlocks(etc1_get_encoded_data_size(8, 4));
    const Bytes etcPixels = gradient(8 * 4 * 3);
    etc1_encode_image(etcPixels.data(), 8, 4, 3, 8 * 3, etcBlocks.data());
    const Bytes png = pngBytes(4, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, gradient(4 * 3 * 4));
    return {
        {"png rgba", png},
        {"png palette", pngBytes(3, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 2, 1, 0}, gradient(9), {7, 200})},
        {"png grey 1-bit", pngBytes(9, 2, PNG_COLOR_TYPE_GRAY, 1, {0xA5, 0x80, 0x5A, 0x00})},
        {"jpeg rgb", jpegBytes(16, 8, 3, gradient(16 * 8 * 3))},
        {"jpeg grey", jpegBytes(8, 8, 1, gradient(64))},
        {"tga", tgaBytes(2, 32, 3, 2, 0x20, gradient(3 * 2 * 4))},
        {"tga run-length", tgaBytes(10, 24, 5, 1, 0, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9})},
        {"pvr2 rgba with levels", pvrV2Bytes(0x12, 2, 2, gradient(20))},
        {"pvr2 pvrtc", pvrV2Bytes(0x19, 8, 8, repeatBytes(block(0x83E0FC1E, 8), 4))},
        {"pvr2 pvrtc 2-bit", pvrV2Bytes(0x18, 16, 8, repeatBytes(block(0x83E0FC1F, 8), 4))},
        {"pvr3 rgb565", pvrV3Bytes(0x0005060500626772ULL, 4, 2, 1, gradient(16), 2, Bytes(8, 1))},
        {"pvr3 etc1", pvrV3Bytes(6, 8, 4, 1, etcBlocks)},
        {"pvr3 pvrtc levels", pvrV3Bytes(3, 8, 8, 2, repeatBytes(block(0x83E0FC1E, 8), 8))},
        {"pkm", pkmBytes(8, 4, etcBlocks)},
        {"dds dxt1", ddsBytes("DXT1", 8, 4, 2, repeatBytes(block(0x0000FFFF, 8), 3))},
        {"dds dxt5", ddsBytes("DXT5", 4, 4, 1, block(0x1234F00F, 16))},
        {"ktx atc",
         ktxBytes(0x87EE, 4, 8, {repeatBytes(block(0x0000FFFF, 16), 2), block(0x8000FFFF, 16)}, Bytes(4, 0))},
        {"png with text chunks", pngWithTextChunks("zTXt", 4, 1 << 20)},
        {"gzip png", gzipBytes(png)},
        {"ccz pvr", cczBytes(pvrV3Bytes(0x0008080800626772ULL, 2, 2, 1, gradient(12)))},
    };
}

// Files at and past the readers' bounds, which the mutation run starts from
// as well: the reader must refuse them, or read them without doing all they
// ask, at little cost. (Cut copies of a JPEG of many scans fail when the cut
// falls in a later scan's header, so these are not among the cut fixtures.)
Bytes pngClaiming(uint32_t width, uint32_t height, bool alpha = true);
Bytes astcBytes(uint8_t block, uint32_t width, uint32_t height, uint8_t fill);

std::vector<Fixture> boundFixtures() {
    return {
        {"jpeg of as many scans as allowed", progressiveJpegOfScans(64, Image::kMaxJpegScans)},
        {"jpeg of more scans than allowed", progressiveJpegOfScans(64, Image::kMaxJpegScans + 40)},
        {"png with text chunks of a megabyte each", pngWithTextChunks("iTXt", 32, 1 << 20)},
        {"png whose image data inflates to 256 MiB past its one row", pngOfLongImageData(false, 256 << 20)},
        {"interlaced png whose image data inflates to 256 MiB", pngOfLongImageData(true, 256 << 20)},
        {"arithmetic jpeg of refinement scans past the work bound", arithmeticRefinementJpeg(2048, 254)},
        {"arithmetic jpeg of refinement scans at the work bound", arithmeticRefinementJpeg(1024, 254)},
        {"png of a side past the bound", pngClaiming(16384, 16385, false)},
        {"astc", astcBytes(4, 16, 16, 0x02)},
        // 8192 x 8192 in 14 levels of 2-bit PVRTC: 21 MiB stored, 341 MiB decoded.
        {"gzip-wrapped pvrtc chain past the software budget",
         gzipBytes(pvrV3Bytes(1, 8192, 8192, 14, Bytes(22369728, 0)))},
    };
}

std::vector<TextureCapabilities> capabilitySets() {
    TextureCapabilities all;
    all.supportsPVRTC = all.supportsS3TC = all.supportsATITC = all.supportsBGRA8888 = true;
    return {TextureCapabilities{}, all};
}

// What a decoded image promises its users (textures read these bytes).
void expectConsistent(const Image& image, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_GT(image.getWidth(), 0);
    ASSERT_GT(image.getHeight(), 0);
    ASSERT_LE(uint32_t(image.getWidth()), Image::kMaxDimension);
    ASSERT_NE(image.getData(), nullptr);
    ASSERT_LE(image.getNumberOfMipmaps(), Image::kMaxMipmaps);
    const PixelFormatInfo* row = findPixelFormatInfo(image.getRenderFormat());
    if (image.getNumberOfMipmaps() == 0 && row && !row->compressed) {
        ASSERT_GE(image.getDataLen(), ssize_t(image.getWidth()) * image.getHeight() * row->bpp / 8);
    }
    // Touch every byte, so the sanitizer sees a level that is not all there.
    unsigned sum = 0;
    for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
        const MipmapLevel& level = image.getMipmaps()[i];
        for (int b = 0; b < level.len; ++b) sum += level.address[b];
    }
    for (ssize_t b = 0; b < image.getDataLen(); ++b) sum += image.getData()[b];
    (void)sum;
}

// Where a JPEG's start-of-scan segment and its entropy-coded data begin, or
// zeros for data that is not a JPEG.
std::pair<size_t, size_t> jpegScan(const Bytes& b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return {0, 0};
    // Segments from the start marker on: marker, then a length that counts itself.
    for (size_t i = 2; i + 3 < b.size(); i += 2 + size_t(b[i + 2] << 8 | b[i + 3])) {
        if (b[i + 1] == 0xDA) return {i, i + 2 + size_t(b[i + 2] << 8 | b[i + 3])};
    }
    return {0, 0};
}

TEST(ImageRobustness, EveryFixtureLoadsWholeAndOnlyJpegScansLoadCut) {
    for (const auto& caps : capabilitySets()) {
        ScopedCapabilities scoped(caps);
        for (const auto& fixture : fixtures()) {
            SCOPED_TRACE(fixture.name);
            ImageHolder whole;
            const bool expectWhole =
                !(caps.supportsPVRTC && std::string(fixture.name).find("pvrtc") != std::string::npos);
            ASSERT_EQ(decode(whole.image, fixture.bytes), expectWhole);
            if (expectWhole) expectConsistent(*whole.image, fixture.name);
            // A JPEG cut inside its scan loads padded (libjpeg only warns);
            // cut before its start-of-scan segment, it fails like every other
            // format (cut inside that segment, either may happen).
            const auto [scanMarker, scanStart] = jpegScan(fixture.bytes);
            for (size_t length = 0; length < fixture.bytes.size(); ++length) {
                ImageHolder cut;
                const bool loaded = cut->initWithImageData(fixture.bytes.data(), ssize_t(length));
                if (scanStart != 0 && length >= scanStart) {
                    EXPECT_TRUE(loaded) << "length " << length;
                } else if (scanStart == 0 || length < scanMarker) {
                    EXPECT_FALSE(loaded) << "length " << length;
                }
                if (loaded) expectConsistent(*cut.image, fixture.name);
            }
        }
    }
}

// A real picture whose header is rewritten to claim another size.
Bytes pngClaiming(uint32_t width, uint32_t height, bool alpha) {
    Bytes png = alpha ? pngBytes(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4})
                      : pngBytes(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    const auto putBE32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    putBE32(16, width);
    putBE32(20, height);
    putBE32(29, uint32_t(crc32(0, png.data() + 12, 17)));  // over "IHDR" and its 13 bytes
    return png;
}

// A baseline JPEG of 8 x 8 whose frame header announces width x height. When
// `progressive`, the frame becomes a progressive one and its scan the first
// scan of the DC coefficients, which a decoder takes: decoding such a picture
// keeps every coefficient of it in memory.
Bytes jpegClaiming(uint16_t width, uint16_t height, bool progressive = false) {
    Bytes jpeg = jpegBytes(8, 8, 3, gradient(8 * 8 * 3));
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: height, then width
            if (progressive) jpeg[i + 1] = 0xC2;
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
        } else if (progressive && jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            // Start of scan: length, component count, two bytes a component,
            // then the first and last coefficient: DC alone.
            jpeg[i + 4 + 1 + 2 * size_t(jpeg[i + 4]) + 1] = 0;
            break;
        }
    }
    return jpeg;
}

// A run-length TGA of one colour: packets of 128 pixels.
Bytes runLengthTga(int16_t width, int16_t height) {
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    Bytes body;
    body.reserve(size_t((pixels + 127) / 128 * 4));
    for (uint64_t left = pixels; left > 0;) {
        const uint64_t run = std::min<uint64_t>(left, 128);
        body.insert(body.end(), {uint8_t(0x80 | (run - 1)), 10, 20, 30});
        left -= run;
    }
    return tgaBytes(10, 24, width, height, 0, body);
}

std::string g_logged;

// One budget for every reader, checked from the header before allocating: a
// few kilobytes must not become gigabytes of pixels, whatever the format and
// whatever wraps it.
TEST(ImageRobustness, PicturesOverTheDecodingBudgetAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"gzip-wrapped run-length TGA of 32767 x 32767", gzipBytes(runLengthTga(32767, 32767))},
        {"PNG of 16384 x 16384 RGBA (1 GiB)", pngClaiming(16384, 16384)},
        // A side past the bound, however few the bytes, is refused for its size.
        {"PNG of 16384 x 16385", pngClaiming(16384, 16385, false)},
        {"PNG of 16385 x 1", pngClaiming(16385, 1, false)},
        {"gzip-wrapped PNG of 1 x 4294967295", gzipBytes(pngClaiming(1, 0xFFFFFFFF, false))},
        {"JPEG of 16000 x 16000 RGB", jpegClaiming(16000, 16000)},
        {"DDS of 16384 x 16384", ddsBytes("DXT1", 16384, 16384, 1, Bytes(64, 0))},
        {"PVR of 16384 x 16384 RGBA", pvrV3Bytes(0x0808080861626772ULL, 16384, 16384, 1, Bytes(64, 0))},
        {"CCZ-wrapped PKM of 16380 x 16380", cczBytes(pkmBytes(16380, 16380, Bytes(64, 0)))},
    };
    for (const auto& caps : capabilitySets()) {
        ScopedCapabilities scoped(caps);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            g_logged.clear();
            setLogRelay([](const char* line) { g_logged += line; });
            ImageHolder image;
            const bool loaded = decode(image.image, c.bytes);
            setLogRelay(nullptr);
            EXPECT_FALSE(loaded);
            EXPECT_NE(g_logged.find("larger than an image may be"), std::string::npos) << g_logged;
        }
    }
    // Within the budget the same kinds of file load.
    ImageHolder tga;
    ASSERT_TRUE(decode(tga.image, gzipBytes(runLengthTga(2048, 2048))));
    EXPECT_EQ(tga->getWidth(), 2048);
    EXPECT_EQ(tga->getData()[3 * (2048 * 2048 - 1)], 30);  // stored blue first
}

// A picture within the decoding budget whose texture would still be refused
// is refused from its header, by the rule the conversion to a texture applies:
// 16,384 x 5,461 pixels of RGB are 256 MiB decoded but 342 MB as the RGBA8888
// texture the player asks for by default. A side over the GPU's largest
// texture counts once the GPU has told it.
TEST(ImageRobustness, PicturesWhoseTextureWouldBeRefusedAreNotDecoded) {
    struct DefaultFormat {
        PixelFormat saved = Texture2D::getDefaultAlphaPixelFormat();
        DefaultFormat() { Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888); }
        ~DefaultFormat() { Texture2D::setDefaultAlphaPixelFormat(saved); }
    } rgba;
    TextureCapabilities probed;
    probed.maxTextureSize = 4096;
    probed.maxTextureSizeKnown = true;
    const Bytes wide = pngBytes(4097, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, gradient(4097 * 4));
    struct Case {
        const char* name;
        Bytes bytes;
        TextureCapabilities caps;
        const char* logged;
    } cases[] = {
        {"progressive JPEG of 16384 x 5461 RGB",
         jpegClaiming(16384, 5461, true),
         {},
         "a JPEG picture of 16384 x 5461 pixels is refused before decoding: its texture takes 342 MB (4 bytes a "
         "pixel), more than the 256 MB a picture may take"},
        {"PNG of 16384 x 5461 RGB",
         pngClaiming(16384, 5461, false),
         {},
         "a PNG picture of 16384 x 5461 pixels is refused before decoding: its texture takes 342 MB"},
        {"TGA of 16384 x 5461 RGB",
         tgaBytes(2, 24, 16384, 5461, 0, Bytes(64, 0)),
         {},
         "a TGA picture of 16384 x 5461 pixels is refused before decoding: its texture takes 342 MB"},
        {"PKM of 16384 x 5460",
         pkmBytes(16384, 5460, Bytes(64, 0)),
         {},
         "a PKM picture of 16384 x 5460 pixels is refused before decoding: its texture takes 342 MB"},
        {"PVR of 16384 x 5461 RGB",
         pvrV3Bytes(0x0008080800626772ULL, 16384, 5461, 1, Bytes(64, 0)),
         {},
         "a PVR picture of 16384 x 5461 pixels is refused before decoding: its texture takes 342 MB"},
        {"PNG wider than the GPU takes", wide, probed,
         "a PNG picture of 4097 x 1 pixels is refused before decoding: a side is over the GPU's largest texture, "
         "4096 x 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapabilities scoped(c.caps);
        g_logged.clear();
        setLogRelay([](const char* line) { g_logged += line; });
        ImageHolder image;
        const bool loaded = decode(image.image, c.bytes);
        setLogRelay(nullptr);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(g_logged.find(std::string("Image: ") + c.logged), 0u) << g_logged;
    }
    // Before the GPU has told its limit, only the budget's side counts.
    ImageHolder image;
    EXPECT_TRUE(decode(image.image, wide));
}

TEST(ImageRobustness, TextIsNeverAnImage) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        Bytes text(1 + random() % 200);
        for (auto& c : text) c = uint8_t(' ' + random() % 95);
        ImageHolder image;
        EXPECT_FALSE(decode(image.image, text));
    }
}

// An ASTC file of `width` x `height` in blocks of `block` x `block`, every
// block filled with `fill`.
Bytes astcBytes(uint8_t block, uint32_t width, uint32_t height, uint8_t fill) {
    Bytes bytes = {0x13, 0xAB, 0xA1, 0x5C, block, block, 1};
    for (uint32_t size : {width, height, 1u}) {
        for (int shift = 0; shift < 24; shift += 8) bytes.push_back(uint8_t(size >> shift));
    }
    const size_t blocks = size_t((width + block - 1) / block) * ((height + block - 1) / block);
    bytes.insert(bytes.end(), std::min<size_t>(blocks, 4096) * 16, fill);
    return bytes;
}

// No reader here decodes ASTC, and TGA, which has no signature, is the
// reader of anything unknown: an ASTC file is refused by its own kind, with
// one line, whatever its blocks hold (some read as a TGA header) and
// whatever wraps it.
TEST(ImageRobustness, AstcPicturesAreRefusedWithOneLine) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"64 x 64 in 4 x 4 blocks", astcBytes(4, 64, 64, 0x00)},
        {"blocks that read as a TGA header", astcBytes(4, 64, 64, 0x02)},
        {"16384 x 16384 in 12 x 12 blocks", astcBytes(12, 16384, 16384, 0xFC)},
        {"gzip-wrapped", gzipBytes(astcBytes(8, 32, 32, 0x02))},
    };
    static std::vector<std::string> lines;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        setLogRelay([](const char* line) { lines.emplace_back(line); });
        ImageHolder image;
        const bool loaded = decode(image.image, c.bytes);
        setLogRelay(nullptr);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(lines, std::vector<std::string>{"Image: ASTC pictures are not read\n"});
    }
}

// Only a picture's pixels are read: libpng would inflate each compressed text
// chunk and keep it to the end of the read, so 40 chunks of 8 KB that each
// inflate to 7.9 MB took 316 MB (and 100 took 17 s). The picture loads, and
// its read allocates less than half of what one chunk inflates to.
TEST(ImageRobustness, PngTextChunksAreSkippedUnread) {
    if (!test::AllocationMeter::available()) GTEST_SKIP() << "counting allocations needs the sanitizers' allocator";
    constexpr size_t kInflated = 7'900'000;
    for (const char* type : {"zTXt", "iTXt"}) {
        SCOPED_TRACE(type);
        const Bytes png = pngWithTextChunks(type, 40, kInflated);
        ImageHolder image;
        uint64_t allocated = 0;
        {
            test::AllocationMeter meter;
            ASSERT_TRUE(decode(image.image, png));
            allocated = meter.bytes();
        }
        EXPECT_EQ(imageBytes(image.image), (Bytes{10, 20, 30, 255}));
        EXPECT_LT(allocated, kInflated / 2);
    }
}

std::vector<std::string> g_lines;

// Each scan of a progressive picture walks every block it covers, however
// little it adds: a 1024 x 1024 picture of 30,000 scans that only end bands
// (360 KB) would walk 491 million blocks. Past the bound a picture is refused,
// from the first scan over it, with one log line; a picture of as many scans
// as allowed loads whole.
TEST(ImageRobustness, JpegPicturesOfTooManyScansAreRefusedWithOneLine) {
    const struct Case {
        int scans;
        bool loads;
    } cases[] = {{Image::kMaxJpegScans, true}, {Image::kMaxJpegScans + 1, false}, {30000, false}};
    const std::string refusal =
        StringUtils::format("Image: a JPEG picture of more than %d scans is refused", Image::kMaxJpegScans);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scans);
        const Bytes jpeg = progressiveJpegOfScans(1024, c.scans);
        g_lines.clear();
        setLogRelay([](const char* line) { g_lines.emplace_back(line); });
        ImageHolder image;
        const bool loaded = decode(image.image, jpeg);
        setLogRelay(nullptr);
        ASSERT_EQ(loaded, c.loads);
        if (!c.loads) {
            ASSERT_EQ(g_lines.size(), 1u);
            EXPECT_EQ(g_lines[0].find(refusal), 0u) << g_lines[0];
            continue;
        }
        EXPECT_TRUE(g_lines.empty());
        ASSERT_EQ(image->getWidth(), 1024);
        ASSERT_EQ(image->getRenderFormat(), PixelFormat::I8);
        const Bytes pixels = imageBytes(image.image);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 128), 1024 * 1024);  // every coefficient 0: mid grey
    }
}

// The scan count bounds nothing when each scan walks the whole picture: a
// 3 KB arithmetic-coded picture of 16,384 x 16,384 in 254 refinement scans
// decoded for 135 s. The blocks all scans walk are counted from the data
// before any is decoded: past 16 passes over the picture (or the floor small
// pictures have) it is refused with one log line.
TEST(ImageRobustness, JpegScansMayWalkThePictureSixteenTimes) {
    static_assert(Image::kMaxJpegPassesPerBlock == 16 && Image::kJpegScanBlocksFloor == 16 * (4096 / 8) * (4096 / 8));
    const struct Case {
        uint32_t side;
        int refinementScans;  // after the DC and the AC first scans
        bool loads;
    } cases[] = {
        {4096, 14, true},     // 16 passes over 262,144 blocks: the floor and the bound agree
        {4096, 15, false},    // 17 passes
        {16384, 254, false},  // 256 scans, within their count
        {1024, 254, true},    // a small picture's scans cost little: the floor holds them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " with " << c.refinementScans << " refinements");
        const Bytes jpeg = arithmeticRefinementJpeg(c.side, c.refinementScans);
        g_lines.clear();
        setLogRelay([](const char* line) { g_lines.emplace_back(line); });
        ImageHolder image;
        const bool loaded = decode(image.image, jpeg);
        setLogRelay(nullptr);
        ASSERT_EQ(loaded, c.loads);
        if (c.loads) {
            EXPECT_TRUE(g_lines.empty());
            EXPECT_EQ(image->getWidth(), int(c.side));
            EXPECT_EQ(image->getRenderFormat(), PixelFormat::I8);
            continue;
        }
        const uint64_t blocks = uint64_t(c.side / 8) * (c.side / 8);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0].find(StringUtils::format(
                      "Image: a JPEG picture whose scans decode %llu blocks is refused: "
                      "its %llu blocks allow %llu",
                      static_cast<unsigned long long>(blocks * (c.refinementScans + 2)),
                      static_cast<unsigned long long>(blocks), static_cast<unsigned long long>(blocks * 16))),
                  0u)
            << g_lines[0];
    }
}

// libpng reads a picture's image data to its stream's end after the last row:
// a 1 x 1 picture whose stream inflated to 10 GB took 28 s. What it reads past
// the last row (of the last pass) is bounded: a stream that goes on for a
// gibibyte is refused with one line, whole or cut short, and one that goes on
// for a few pieces (a mebibyte of zeros) still loads.
TEST(ImageRobustness, PngImageDataPastTheLastRowIsBounded) {
    const std::string refusal = StringUtils::format(
        "Image: a PNG picture whose image data goes on for more than %zu bytes past its last row is refused\n",
        Image::kMaxPngDataPastLastRow);
    const struct Case {
        uint64_t inflated;
        size_t kept;
        bool loads;
    } cases[] = {{uint64_t(1) << 30, SIZE_MAX, false}, {uint64_t(1) << 30, 100'000, false}, {3 << 20, SIZE_MAX, true}};
    for (const bool interlaced : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (interlaced ? "interlaced, " : "") << c.inflated << " kept " << c.kept);
            const Bytes png = pngOfLongImageData(interlaced, c.inflated, c.kept);
            g_lines.clear();
            setLogRelay([](const char* line) { g_lines.emplace_back(line); });
            ImageHolder image;
            const bool loaded = decode(image.image, png);
            setLogRelay(nullptr);
            ASSERT_EQ(loaded, c.loads) << (g_lines.empty() ? "" : g_lines[0]);
            if (!c.loads) {
                EXPECT_EQ(g_lines, std::vector<std::string>{refusal});
                continue;
            }
            EXPECT_EQ(image->getRenderFormat(), PixelFormat::I8);
            EXPECT_EQ(imageBytes(image.image), Bytes{0});
        }
    }
}

// Mutated fixtures: no crash, no leak, and whatever loads is consistent.
// STAGE2D_FUZZ_SECONDS and STAGE2D_FUZZ_SEED lengthen a run or replay one.
TEST(ImageRobustness, MutatedFixturesNeverBreakTheReaders) {
    const char* secondsText = std::getenv("STAGE2D_FUZZ_SECONDS");
    const char* seedText = std::getenv("STAGE2D_FUZZ_SEED");
    const double seconds = secondsText ? std::atof(secondsText) : 8.0;
    const uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 20260101u;
    std::mt19937 random(seed);
    auto all = fixtures();
    for (Fixture& bound : boundFixtures()) all.push_back(std::move(bound));
    const auto caps = capabilitySets();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t runs = 0, loaded = 0;
    std::optional<test::SilencedOutput> silence(std::in_place);
    while (std::chrono::steady_clock::now() < deadline) {
        const Fixture& fixture = all[random() % all.size()];
        ScopedCapabilities scoped(caps[random() % caps.size()]);
        Bytes input = formats_test::mutate(fixture.bytes, random);
        // Now and then a header field gets a large value.
        if (random() % 4 == 0 && input.size() >= 64) putLE32(input, (random() % 15) * 4, uint32_t(random()));
        ImageHolder image;
        if (decode(image.image, input)) {
            ++loaded;
            expectConsistent(*image.image, fixture.name);
            if (HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << ", run " << runs;
                return;
            }
        }
        ++runs;
    }
    silence.reset();
    RecordProperty("runs", int(runs));
    EXPECT_GT(runs, all.size());
    std::printf("image fuzz: seed %u, %zu inputs, %zu loaded\n", seed, runs, loaded);
}

}  // namespace
