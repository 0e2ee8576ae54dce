/*
 * Feeds hand-built PVR, DDS, KTX, PKM and TGA files to Image and checks the format, the mipmap
 * table and the bytes it ends up with. ScopedCapabilities sets what the GPU is said to support,
 * and that decides whether block-compressed data is decoded in software or kept as it is. Valid
 * files come first for each container. A size budget over all levels and a table of damaged
 * headers cover what has to be refused.
 */
#include "engine/renderer/image/ImageTestSupport.h"
#include "foundation/base/Log.h"
#include "foundation/formats/Etc1.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace stage2d;
using namespace image_test;

// The tests rely on the default value having the block formats and BGRA switched off.
TextureCapabilities softwareOnly() { return TextureCapabilities{}; }

TextureCapabilities everything() {
    TextureCapabilities c;
    c.supportsPVRTC = c.supportsS3TC = c.supportsATITC = c.supportsBGRA8888 = true;
    return c;
}

// Colour A is opaque magenta and B opaque green, so modulation 0 decodes to 255, 0, 255, 255. The
// caller picks the block count to fit the level: 8 x 8 at 4 bits a pixel needs 4.
Bytes pvrtcUniform(uint32_t modulation, int blocks) {
    Bytes out;
    for (int i = 0; i < blocks; ++i) {
        Bytes b(8, 0);
        putLE32(b, 0, modulation);
        putLE32(b, 4, uint32_t(0x8000 | 31 << 10 | 0x1E) | uint32_t(0x8000 | 31 << 5) << 16);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A DXT1 colour part, c0 white, one index for all pixels.
Bytes dxt1Block(uint32_t index) {
    // c1 stays 0, below c0, which keeps the block in the opaque four-colour mode.
    Bytes b(8, 0);
    putLE16(b, 0, 0xFFFF);
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) indices |= index << (2 * i);
    putLE32(b, 4, indices);
    return b;
}

TEST(ImagePvr, Version2UncompressedLevelsPointIntoTheCopy) {
    ScopedCapabilities caps(softwareOnly());
    const Bytes body = gradient(16 + 4);  // 2 x 2 RGBA, then 1 x 1
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, pvrV2Bytes(0x12, 2, 2, body)));
    EXPECT_EQ(image->getFileType(), Image::Format::PVR);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    EXPECT_EQ(image->getMipmaps()[0].address, image->getData());
    EXPECT_EQ(Bytes(image->getMipmaps()[0].address, image->getMipmaps()[0].address + 16),
              Bytes(body.begin(), body.begin() + 16));
    EXPECT_EQ(image->getMipmaps()[1].len, 4);
    // Levels are addresses inside the image's one buffer, not separate allocations. The second
    // starts right after the 2 * 2 * 4 = 16 bytes of the first.
    EXPECT_EQ(image->getMipmaps()[1].address, image->getData() + 16);
    EXPECT_EQ(imageBytes(image.image), body);
}

TEST(ImagePvr, Version2PvrtcIsDecodedWhenTheGpuLacksIt) {
    for (bool premultiplied : {false, true}) {
        // This setting is static and applies to every later PVR decode. It is set before each
        // decode and put back to false after the loop, so that other tests do not inherit it.
        Image::setPVRImagesHavePremultipliedAlpha(premultiplied);
        ScopedCapabilities caps(softwareOnly());
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, pvrV2Bytes(0x19, 8, 8, pvrtcUniform(0, 4))));
        EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
        EXPECT_EQ(image->hasPremultipliedAlpha(), premultiplied);
        ASSERT_EQ(image->getNumberOfMipmaps(), 1);
        // After software decoding the level table must point at the new RGBA pixels, 8 * 8 * 4 =
        // 256 bytes, and no longer at the 32 bytes of compressed input.
        EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
        ASSERT_EQ(image->getDataLen(), 8 * 8 * 4);
        Bytes expected;
        for (int i = 0; i < 64; ++i) expected.insert(expected.end(), {255, 0, 255, 255});
        EXPECT_EQ(imageBytes(image.image), expected);
    }
    Image::setPVRImagesHavePremultipliedAlpha(false);

    // Kept compressed, a PVRTC format has no row to upload with: refused.
    ScopedCapabilities caps(everything());
    ImageHolder image;
    EXPECT_FALSE(decode(image.image, pvrV2Bytes(0x19, 8, 8, pvrtcUniform(0, 4))));
}

TEST(ImagePvr, Version3ReadsItsFormatsAndRefusesDxt) {
    ScopedCapabilities caps(softwareOnly());
    const Bytes rgb565 = gradient(4 * 2 * 2);
    ImageHolder image;
    // The 12 metadata bytes of 0xAB sit between header and pixels. If the loader did not skip
    // them, they would turn up at the start of the image bytes compared below.
    ASSERT_TRUE(decode(image.image, pvrV3Bytes(0x0005060500626772ULL, 4, 2, 1, rgb565, 0x02, Bytes(12, 0xAB))));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB565);
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    EXPECT_EQ(image->getWidth(), 4);
    EXPECT_EQ(imageBytes(image.image), rgb565);

    // ETC1 without GPU support: decoded to RGB888 as the foundation's codec does.
    const Bytes pixels = gradient(8 * 4 * 3, 3);
    Bytes blocks(etc1_get_encoded_data_size(8, 4));
    ASSERT_EQ(etc1_encode_image(pixels.data(), 8, 4, 3, 8 * 3, blocks.data()), 0);
    // ETC1 loses detail, so the source pixels cannot serve as the expected result. The same blocks
    // are decoded with the codec directly and the two outputs compared.
    Bytes expected(8 * 4 * 3);
    ASSERT_EQ(etc1_decode_image(blocks.data(), expected.data(), 8, 4, 3, 8 * 3), 0);
    ImageHolder etc;
    ASSERT_TRUE(decode(etc.image, pvrV3Bytes(6, 8, 4, 1, blocks)));
    EXPECT_EQ(etc->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(imageBytes(etc.image), expected);

    // Chains of levels down to one pixel: each level takes exactly its pixels
    // or its ETC1 blocks, so the smallest levels are found where they are.
    const Bytes rgbChain = gradient(4 * 4 * 3 + 2 * 2 * 3 + 3);
    ImageHolder chain;
    ASSERT_TRUE(decode(chain.image, pvrV3Bytes(0x0008080800626772ULL, 4, 4, 3, rgbChain)));
    ASSERT_EQ(chain->getNumberOfMipmaps(), 3);
    EXPECT_EQ(chain->getMipmaps()[2].len, 3);
    // The levels take 48, 12 and 3 bytes, so the third starts at 48 + 12 = 60.
    EXPECT_EQ(chain->getMipmaps()[2].address, chain->getData() + 60);
    Bytes etcChain = blocks;                    // 8 x 4: two blocks
    etcChain.insert(etcChain.end(), 16, 0x11);  // 4 x 2 and 2 x 1: one block each
    ImageHolder etcLevels;
    ASSERT_TRUE(decode(etcLevels.image, pvrV3Bytes(6, 8, 4, 3, etcChain)));
    ASSERT_EQ(etcLevels->getNumberOfMipmaps(), 3);
    // The lengths count decoded RGB bytes, 24 and 6, although each of these two levels came from a
    // full 8-byte block.
    EXPECT_EQ(etcLevels->getMipmaps()[1].len, 4 * 2 * 3);
    EXPECT_EQ(etcLevels->getMipmaps()[2].len, 2 * 1 * 3);
    EXPECT_EQ(etcLevels->getData(), etcLevels->getMipmaps()[0].address);

    // Both capability sets must give the same refusal, so the answer depends on the format within
    // this container and not on the GPU.
    for (const auto& capabilities : {softwareOnly(), everything()}) {
        ScopedCapabilities dxt(capabilities);
        ImageHolder refused;
        EXPECT_FALSE(decode(refused.image, pvrV3Bytes(7, 4, 4, 1, Bytes(8, 0))));
    }

    // CCZ-wrapped, the same file loads the same.
    ImageHolder wrapped;
    ASSERT_TRUE(decode(wrapped.image, cczBytes(pvrV3Bytes(0x0005060500626772ULL, 4, 2, 1, rgb565))));
    EXPECT_EQ(imageBytes(wrapped.image), rgb565);
}

TEST(ImageDds, DecodesEveryLevelOrKeepsThemCompressed) {
    // 4 x 4, 2 x 2 and 1 x 1: each level still takes one whole block.
    Bytes body = dxt1Block(0);
    for (int i = 0; i < 2; ++i) {
        Bytes b = dxt1Block(0);
        body.insert(body.end(), b.begin(), b.end());
    }
    // One file serves both halves of the test. Only the capabilities differ, so any difference in
    // the result comes from the choice between decoding and keeping the blocks.
    const Bytes file = ddsBytes("DXT1", 4, 4, 3, body);
    {
        ScopedCapabilities caps(softwareOnly());
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, file));
        EXPECT_EQ(image->getFileType(), Image::Format::S3TC);
        EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
        ASSERT_EQ(image->getNumberOfMipmaps(), 3);
        // Decoded levels lie back to back at their true pixel sizes: 4 * 4 * 4, 2 * 2 * 4 and 1 *
        // 1 * 4 bytes, 84 in all.
        EXPECT_EQ(image->getDataLen(), 64 + 16 + 4);
        const int lengths[] = {64, 16, 4};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(image->getMipmaps()[i].len, lengths[i]);
        Bytes level0(image->getData(), image->getData() + 64);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(Bytes(level0.begin() + 4 * i, level0.begin() + 4 * i + 4), (Bytes{248, 255, 248, 255}));
        EXPECT_EQ(Bytes(image->getData() + 64, image->getData() + 84), Bytes(20, 0));  // partial blocks stay empty
    }
    {
        ScopedCapabilities caps(everything());
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, file));
        EXPECT_EQ(image->getRenderFormat(), PixelFormat::S3TC_DXT1);
        EXPECT_TRUE(image->isCompressed());
        ASSERT_EQ(image->getNumberOfMipmaps(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(image->getMipmaps()[i].len, 8);
            // DDS stores nothing between levels, so kept blocks follow each other every 8 bytes.
            EXPECT_EQ(image->getMipmaps()[i].address, image->getData() + 8 * i);
        }
    }
}

TEST(ImageKtx, ReadsAtcLevelsAfterTheirSizeWords) {
    Bytes level0 = dxt1Block(0);
    putLE16(level0, 0, 0x7FFF);  // ATC c0 white, mode bit clear
    Bytes level1 = level0;
    // The 8 bytes of key/value data come before the first level and have to be stepped over by the
    // length in the header.
    const Bytes file = ktxBytes(0x8C92, 4, 4, {level0, level1}, Bytes(8, 'k'));
    {
        ScopedCapabilities caps(softwareOnly());
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, file));
        EXPECT_EQ(image->getFileType(), Image::Format::ATITC);
        EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
        ASSERT_EQ(image->getNumberOfMipmaps(), 2);
        // Decoding leaves the size words out: the buffer holds just 64 bytes for 4 x 4 and 16 for
        // 2 x 2.
        EXPECT_EQ(image->getDataLen(), 64 + 16);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + 4), (Bytes{248, 255, 248, 255}));
    }
    {
        ScopedCapabilities caps(everything());
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, file));
        EXPECT_EQ(image->getRenderFormat(), PixelFormat::ATC_RGB);
        ASSERT_EQ(image->getNumberOfMipmaps(), 2);
        EXPECT_EQ(Bytes(image->getMipmaps()[0].address, image->getMipmaps()[0].address + 8), level0);
        // Kept compressed, the data retains the file's layout, so the next level begins after the
        // 8-byte block and the 4-byte size word in front of it.
        EXPECT_EQ(image->getMipmaps()[1].address, image->getMipmaps()[0].address + 8 + 4);
        EXPECT_FALSE(image->isCompressed());  // ATC has no row in the table
    }
}

// The budget bounds the decoded pixels of every level, not only the first
// level's: an 8192 x 8192 picture of 14 levels decoded 341 MiB in software.
// Refused before decoding, with one line; a GPU that takes the format gets
// the compressed levels as they are.
TEST(ImageBlockContainers, DecodedLevelsTogetherFitTheBudget) {
    // The first level alone decodes to 8192 * 8192 * 4 = 268435456 bytes, exactly the limit, and
    // would pass by itself. With the other 13 levels the total is 357913940, so only a check on
    // the sum refuses the file.
    constexpr uint32_t kSide = 8192;
    constexpr int kLevels = 14;
    std::vector<Bytes> levels;
    Bytes body;
    size_t pvrtcBytes = 0;  // 4 bits a pixel, at least 2 x 2 blocks a level
    for (int i = 0; i < kLevels; ++i) {
        const uint32_t side = std::max(1u, kSide >> i);
        // Partial blocks count as whole ones: sides 2 and 1 both round up to a single block of 8
        // bytes.
        levels.emplace_back(size_t((side + 3) / 4) * ((side + 3) / 4) * 8, 0);
        body.insert(body.end(), levels.back().begin(), levels.back().end());
        // From side 8 downwards side / 4 is at most 2, so each of those levels takes the minimum
        // of 2 x 2 blocks, 32 bytes.
        pvrtcBytes += size_t(std::max(2u, side / 4)) * std::max(2u, side / 4) * 8;
    }
    const Bytes pvrtcBody(pvrtcBytes, 0);
    // Kept compressed, PVRTC has no format to upload with here: only the
    // software budget is of interest for it.
    const struct Case {
        const char* name;
        Bytes file;
        // When false, the case ends after the software half, because the picture would also be
        // refused with every capability on.
        bool uploadedCompressed;
    } cases[] = {
        {"a KTX picture", ktxBytes(0x8C92, kSide, kSide, levels), true},
        {"a DDS picture", ddsBytes("DXT1", kSide, kSide, kLevels, body), true},
        {"a PVR picture", pvrV3Bytes(3, kSide, kSide, kLevels, pvrtcBody), false},
        {"a PVR picture", pvrV2Bytes(0x19, kSide, kSide, pvrtcBody), false},
    };
    // Static because the relay is a lambda without captures and can reach only names of static
    // storage.
    static std::vector<std::string> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ScopedCapabilities caps(softwareOnly());
            lines.clear();
            setLogRelay([](const char* line) { lines.emplace_back(line); });
            ImageHolder image;
            const bool loaded = decode(image.image, c.file);
            // The relay is removed before any check runs, so lines holds what was logged during
            // this one decode and nothing else.
            setLogRelay(nullptr);
            EXPECT_FALSE(loaded);
            // Comparing the whole vector also fixes the count: a second message, or none, fails as
            // much as a wrong text.
            EXPECT_EQ(lines,
                      std::vector<std::string>{std::string("Image: ") + c.name +
                                               " of 8192 x 8192 pixels in 14 levels is larger than an image "
                                               "may be: its levels decode to 357913940 bytes, over 268435456\n"});
        }
        if (!c.uploadedCompressed) continue;
        ScopedCapabilities caps(everything());
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, c.file));
        EXPECT_EQ(image->getNumberOfMipmaps(), kLevels);
    }
}

TEST(ImagePkm, DecodesEtc1ToRgb) {
    ScopedCapabilities caps(softwareOnly());
    const Bytes pixels = gradient(5 * 3 * 3, 9);
    // 5 x 3 is no multiple of the 4 x 4 block, so the encoded data covers 8 x 4 pixels in two
    // blocks. The decoded image must be cut back to 5 * 3 * 3 = 45 bytes without padding.
    Bytes blocks(etc1_get_encoded_data_size(5, 3));
    ASSERT_EQ(etc1_encode_image(pixels.data(), 5, 3, 3, 5 * 3, blocks.data()), 0);
    Bytes expected(5 * 3 * 3);
    ASSERT_EQ(etc1_decode_image(blocks.data(), expected.data(), 5, 3, 3, 5 * 3), 0);
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, pkmBytes(5, 3, blocks)));
    EXPECT_EQ(image->getFileType(), Image::Format::ETC);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(imageBytes(image.image), expected);
}

TEST(ImageTga, FormatsFollowTypeAndDepth) {
    // The first two arguments of tgaBytes are the image type and the bits per pixel. Type 2 is
    // plain true colour, 10 its run-length form and 3 greyscale. In the type 10 case the leading 0
    // is a packet header for one literal pixel and the four bytes after it are that pixel.
    struct Case {
        Bytes file;
        bool loads;
        // Compared only when the file loads, so the NONE entries are placeholders.
        PixelFormat format;
    } cases[] = {
        {tgaBytes(2, 16, 1, 1, 0, {1, 2}), true, PixelFormat::RGB5A1},
        {tgaBytes(2, 24, 1, 1, 0, {1, 2, 3}), true, PixelFormat::RGB888},
        {tgaBytes(10, 32, 1, 1, 0, {0, 1, 2, 3, 4}), true, PixelFormat::RGBA8888},
        {tgaBytes(3, 8, 1, 1, 0, {1}), true, PixelFormat::I8},
        {tgaBytes(3, 16, 1, 1, 0, {1, 2}), false, PixelFormat::NONE},
        {tgaBytes(2, 8, 1, 1, 0, {1}), false, PixelFormat::NONE},
        {tgaBytes(2, 24, 0, 0, 0, {}), false, PixelFormat::NONE},
    };
    for (const auto& c : cases) {
        ImageHolder image;
        EXPECT_EQ(decode(image.image, c.file), c.loads);
        if (c.loads) {
            EXPECT_EQ(image->getFileType(), Image::Format::TGA);
            EXPECT_EQ(image->getRenderFormat(), c.format);
            // Every loadable picture is 1 x 1, so its data is exactly one pixel long: 2 bytes for
            // RGB5A1, 4 for RGBA8888.
            EXPECT_EQ(image->getDataLen(), image->getBitPerPixel() / 8);
        }
    }
}

// n must not exceed the size of b. The cases use it to cut a header one byte short.
Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

// Headers whose fields do not match their data: every one is refused.
TEST(ImageContainers, LyingHeadersAreRefused) {
    ScopedCapabilities caps(softwareOnly());
    // The 17 blocks are really present, 8 bytes for each announced level, so the refusal has to
    // come from the level count and not from missing data.
    Bytes ddsLevels17 = ddsBytes("DXT1", 4, 4, 17, Bytes(17 * 8, 0));
    Bytes ktxHugeKeys = ktxBytes(0x8C92, 4, 4, {Bytes(8, 0)});
    // Offset 60 holds the key/value length. Added to the 64-byte header in 32 bits, 0xFFFFFFF0
    // wraps round to 48 and would look as if it lay within the file, so the bounds check must not
    // overflow.
    putLE32(ktxHugeKeys, 60, 0xFFFFFFF0u);
    Bytes pvr3HugeMetadata = pvrV3Bytes(0x0008080800626772ULL, 1, 1, 1, Bytes(3, 0));
    // Offset 48 is the metadata size. The largest positive 32-bit value overflows a signed sum as
    // soon as the header length is added.
    putLE32(pvr3HugeMetadata, 48, 0x7FFFFFFF);
    // Many cases miss by the smallest step: DXT5 at 8 x 8 needs 64 bytes and gets 63, and 16 x 16
    // PVRTC needs 16 blocks and gets 15. The 12 x 8 PVRTC file has all 6 of its blocks, which
    // leaves its width as the reason. A side of 0x40000000 times 4 bytes a pixel is 2 to the power
    // 32, which becomes 0 in 32-bit arithmetic.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"DDS header of 127 bytes", prefix(ddsBytes("DXT1", 4, 4, 1, {}), 127)},
        {"DDS with 17 levels", ddsLevels17},
        {"DDS levels past the data", ddsBytes("DXT5", 8, 8, 1, Bytes(63, 0))},
        {"DDS of unknown FourCC", ddsBytes("ABCD", 4, 4, 1, Bytes(16, 0))},
        {"DDS of huge size", ddsBytes("DXT1", 0x40000000, 4, 1, Bytes(8, 0))},
        {"KTX header of 63 bytes", prefix(ktxBytes(0x8C92, 4, 4, {}), 63)},
        {"KTX level past the data", ktxBytes(0x8C93, 4, 4, {Bytes(15, 0)})},
        {"KTX with no level", ktxBytes(0x8C92, 4, 4, {})},
        {"KTX of another format", ktxBytes(0x8058, 1, 1, {Bytes(4, 0)})},
        {"KTX key/value length past the file", ktxHugeKeys},
        {"PKM blocks missing", pkmBytes(8, 8, Bytes(8 * 3, 0))},
        {"PVR2 data length past the file", pvrV2Bytes(0x12, 2, 2, Bytes(16, 0), 17)},
        {"PVR2 with 17 levels", pvrV2Bytes(0x12, 1, 1, Bytes(17 * 16, 0))},
        {"PVR2 level shorter than its pixels", pvrV2Bytes(0x12, 4, 4, Bytes(63, 0))},
        {"PVR2 PVRTC not a power of two", pvrV2Bytes(0x19, 12, 8, pvrtcUniform(0, 6))},
        {"PVR2 PVRTC blocks missing", pvrV2Bytes(0x19, 16, 16, pvrtcUniform(0, 15))},
        {"PVR2 unknown format", pvrV2Bytes(0x14, 1, 1, Bytes(4, 0))},
        {"PVR2 BGRA on a GPU without it", pvrV2Bytes(0x1A, 1, 1, Bytes(4, 0))},
        {"PVR3 with 17 levels", pvrV3Bytes(0x0008080800626772ULL, 1, 1, 17, Bytes(17 * 12, 0))},
        {"PVR3 with fewer levels than announced", pvrV3Bytes(0x0008080800626772ULL, 2, 2, 2, Bytes(12, 0))},
        {"PVR3 metadata past the file", pvr3HugeMetadata},
        {"PVR3 ETC1 blocks missing", pvrV3Bytes(6, 8, 8, 1, Bytes(24, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder image;
        EXPECT_FALSE(decode(image.image, c.file));
        // A refused image must be left empty, even when an early level was valid: the file that
        // announces two levels does contain the 12 bytes of its first, yet no level may remain
        // listed.
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getNumberOfMipmaps(), 0);
    }
}

}  // namespace
