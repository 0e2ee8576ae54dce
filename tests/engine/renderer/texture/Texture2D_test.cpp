/*
 * Checks Texture2D from pixel conversion on the CPU to what GL draws. The conversion tests need no
 * GL; those on the TextureTest fixture upload data, images or text, then draw the texture and read
 * it back, or query GL for its parameters. Several tests change process-wide settings such as the
 * default alpha format, the content scale, the capabilities or the log relay. Each of these has to
 * be put back, since later tests share them. Tests that bind textures directly drop the engine's
 * recorded GL state afterwards for the same reason.
 */
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/renderer/texture/TextureTestSupport.h"
#include "foundation/base/Log.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/TextureCapabilities.h"

namespace {

using namespace stage2d;
using namespace image_test;
using texture_test::Rgba;
using texture_test::TextureHolder;
using texture_test::TextureTest;

// Reads two bytes as a number in the machine's own byte order, which is how packed 16-bit pixels
// lie in memory. The copy avoids reading through a pointer that may not be aligned for uint16_t.
uint16_t native16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Worked values for the pixel 255, 128, 0. In RGB565 red is 31 << 11 = 0xF800 and green 128 >> 2 =
// 32, shifted by 5 = 0x0400, together 0xFC00. In RGB5A1 green is 16 << 6 = 0x0400 and the lowest
// bit is alpha, giving 0xFC01. RGBA4444 keeps the top four bits of each channel: F, 8, 0, F. The
// luminance 151 fits the usual weights: 255 x 0.299 + 128 x 0.587 = 151.4.
TEST(PixelFormatConversion, EverySupportedPairAsATable) {
    struct Case {
        const char* name;
        PixelFormat from;
        Bytes in;
        PixelFormat to;
        PixelFormat result;
        Bytes out;  // empty: a 16-bit value follows
        // Compared just when out is empty, as a number instead of bytes, so the table holds
        // whatever the byte order of the machine. Rows with bytes leave it 0.
        uint16_t packed;
    } cases[] = {
        {"RGBA to RGB565",
         PixelFormat::RGBA8888,
         {255, 128, 0, 255},
         PixelFormat::RGB565,
         PixelFormat::RGB565,
         {},
         0xFC00},
        {"RGBA to RGBA4444",
         PixelFormat::RGBA8888,
         {255, 128, 0, 255},
         PixelFormat::RGBA4444,
         PixelFormat::RGBA4444,
         {},
         0xF80F},
        {"RGBA to RGB5A1",
         PixelFormat::RGBA8888,
         {255, 128, 0, 255},
         PixelFormat::RGB5A1,
         PixelFormat::RGB5A1,
         {},
         0xFC01},
        {"RGBA to I8 is the luminance",
         PixelFormat::RGBA8888,
         {255, 128, 0, 255},
         PixelFormat::I8,
         PixelFormat::I8,
         {151},
         0},
        {"RGBA to AI88",
         PixelFormat::RGBA8888,
         {255, 128, 0, 200},
         PixelFormat::AI88,
         PixelFormat::AI88,
         {151, 200},
         0},
        {"RGBA to A8", PixelFormat::RGBA8888, {255, 128, 0, 200}, PixelFormat::A8, PixelFormat::A8, {200}, 0},
        {"RGBA to RGB888", PixelFormat::RGBA8888, {1, 2, 3, 4}, PixelFormat::RGB888, PixelFormat::RGB888, {1, 2, 3}, 0},
        {"RGB888 to A8 is the luminance",
         PixelFormat::RGB888,
         {255, 128, 0},
         PixelFormat::A8,
         PixelFormat::A8,
         {151},
         0},
        {"RGB888 to RGBA8888",
         PixelFormat::RGB888,
         {1, 2, 3},
         PixelFormat::RGBA8888,
         PixelFormat::RGBA8888,
         {1, 2, 3, 255},
         0},
        {"RGB888 to RGB5A1 is opaque",
         PixelFormat::RGB888,
         {0, 0, 0},
         PixelFormat::RGB5A1,
         PixelFormat::RGB5A1,
         {},
         0x0001},
        {"I8 to RGBA8888", PixelFormat::I8, {77}, PixelFormat::RGBA8888, PixelFormat::RGBA8888, {77, 77, 77, 255}, 0},
        {"I8 to AI88", PixelFormat::I8, {77}, PixelFormat::AI88, PixelFormat::AI88, {77, 255}, 0},
        {"AI88 to A8", PixelFormat::AI88, {77, 200}, PixelFormat::A8, PixelFormat::A8, {200}, 0},
        {"AI88 to I8", PixelFormat::AI88, {77, 200}, PixelFormat::I8, PixelFormat::I8, {77}, 0},
        {"AI88 to RGBA8888",
         PixelFormat::AI88,
         {77, 200},
         PixelFormat::RGBA8888,
         PixelFormat::RGBA8888,
         {77, 77, 77, 200},
         0},
        {"AI88 to RGBA4444", PixelFormat::AI88, {0xFF, 0x80}, PixelFormat::RGBA4444, PixelFormat::RGBA4444, {}, 0xFFF8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = nullptr;
        ssize_t outLength = 0;
        ASSERT_EQ(Texture2D::convertDataToFormat(c.in.data(), ssize_t(c.in.size()), c.from, c.to, &out, &outLength),
                  c.result);
        // A supported conversion must allocate a new buffer. This has to be an ASSERT: going on
        // with the input pointer would end in freeing memory that belongs to the vector.
        ASSERT_NE(out, c.in.data());
        if (c.out.empty()) {
            ASSERT_EQ(outLength, 2);
            EXPECT_EQ(native16(out), c.packed);
        } else {
            EXPECT_EQ(Bytes(out, out + outLength), c.out);
        }
        // The converted buffer belongs to the caller and is released with free, not delete.
        std::free(out);
    }
}

// For a pair it cannot convert, the function returns the source format and points out at the input
// itself. A caller therefore has to compare the pointers before freeing. Converting a format to
// itself counts as such a pair.
TEST(PixelFormatConversion, UnsupportedPairsHandBackTheInput) {
    const Bytes in = {1, 2, 3, 4};
    const std::pair<PixelFormat, PixelFormat> cases[] = {
        {PixelFormat::RGBA8888, PixelFormat::BGRA8888}, {PixelFormat::RGBA8888, PixelFormat::AUTO},
        {PixelFormat::RGBA8888, PixelFormat::RGBA8888}, {PixelFormat::I8, PixelFormat::A8},
        {PixelFormat::RGB565, PixelFormat::RGBA8888},   {PixelFormat::RGBA8888, PixelFormat::S3TC_DXT1},
    };
    for (auto [from, to] : cases) {
        unsigned char* out = nullptr;
        ssize_t outLength = 0;
        EXPECT_EQ(Texture2D::convertDataToFormat(in.data(), 4, from, to, &out, &outLength), from);
        EXPECT_EQ(out, in.data());
        EXPECT_EQ(outLength, 4);
    }
}

// Two texels of each format drawn and read back.
TEST_F(TextureTest, EachUploadFormatDrawsItsPixels) {
    // 0xF800 has the five red bits set and 0x07E0 the six green bits, so both read back as full
    // colours.
    uint16_t rgb565[2] = {0xF800, 0x07E0};
    // One hex digit per channel in the order R, G, B, A: 0xF00F is opaque red, and 0x0F08 is green
    // with alpha 8, which widens to 8 x 17 = 136.
    uint16_t rgba4444[2] = {0xF00F, 0x0F08};
    // first and second are the colours expected after drawing. Formats without alpha come back
    // opaque, I8 spreads its value over red, green and blue, and A8 comes back black with the
    // value as alpha.
    struct Case {
        const char* name;
        PixelFormat format;
        Bytes data;
        Rgba first, second;
    } cases[] = {
        {"RGBA8888", PixelFormat::RGBA8888, {255, 0, 0, 255, 0, 0, 255, 128}, {255, 0, 0, 255}, {0, 0, 255, 128}},
        // Memory order B, G, R, A: internal RGBA with format BGRA.
        {"BGRA8888", PixelFormat::BGRA8888, {255, 0, 0, 255, 0, 128, 255, 255}, {0, 0, 255, 255}, {255, 128, 0, 255}},
        {"RGB888", PixelFormat::RGB888, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 255}, {40, 50, 60, 255}},
        {"RGB565",
         PixelFormat::RGB565,
         Bytes(reinterpret_cast<unsigned char*>(rgb565), reinterpret_cast<unsigned char*>(rgb565) + 4),
         {255, 0, 0, 255},
         {0, 255, 0, 255}},
        {"RGBA4444",
         PixelFormat::RGBA4444,
         Bytes(reinterpret_cast<unsigned char*>(rgba4444), reinterpret_cast<unsigned char*>(rgba4444) + 4),
         {255, 0, 0, 255},
         {0, 255, 0, 136}},
        {"I8", PixelFormat::I8, {77, 200}, {77, 77, 77, 255}, {200, 200, 200, 255}},
        {"AI88", PixelFormat::AI88, {77, 200, 10, 20}, {77, 77, 77, 200}, {10, 10, 10, 20}},
        {"A8", PixelFormat::A8, {50, 250}, {0, 0, 0, 50}, {0, 0, 0, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextureHolder texture;
        ASSERT_TRUE(texture->initWithData(c.data.data(), ssize_t(c.data.size()), c.format, 2, 1, Size(2, 1)));
        EXPECT_EQ(texture->getPixelFormat(), c.format);
        const auto pixels = drawAndRead(*texture.texture, 2, 1);
        for (int i = 0; i < 4; ++i) {
            // One step of difference per channel is allowed, since the values pass through the GPU
            // as fractions and are rounded on the way back.
            EXPECT_NEAR(pixels[0][i], c.first[i], 1) << "channel " << i;
            EXPECT_NEAR(pixels[1][i], c.second[i], 1) << "channel " << i;
        }
    }
}

// The alignment expected is the largest of 8, 4, 2 and 1 that divides the row size in bytes: 3
// RGB888 pixels take 9 bytes and give 1, 4 take 12 and give 4, and 2 RGBA8888 pixels take 8 and
// give 8.
TEST_F(TextureTest, UnpackAlignmentFollowsTheRowSize) {
    struct Case {
        PixelFormat format;
        int width;
        GLint alignment;
    } cases[] = {
        {PixelFormat::RGB888, 3, 1}, {PixelFormat::RGB888, 4, 4},   {PixelFormat::RGBA8888, 2, 8},
        {PixelFormat::RGB565, 1, 2}, {PixelFormat::RGBA8888, 1, 4},
    };
    for (const auto& c : cases) {
        // Sized for two rows at 4 bytes a pixel, the largest format in the table, so no case runs
        // short of data.
        const Bytes data(size_t(c.width) * 4 * 2, 9);
        TextureHolder texture;
        ASSERT_TRUE(texture->initWithData(data.data(), ssize_t(data.size()), c.format, c.width, 2, Size()));
        GLint alignment = 0;
        // The upload leaves its alignment set in GL, so it can be read back afterwards.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << int(c.format) << " x " << c.width;
    }
    // RGB888 three pixels wide: rows of 9 bytes read back exactly.
    const Bytes rgb = gradient(3 * 2 * 3);
    TextureHolder texture;
    ASSERT_TRUE(texture->initWithData(rgb.data(), ssize_t(rgb.size()), PixelFormat::RGB888, 3, 2, Size()));
    // With GL's default alignment of 4 the second row would be looked for at byte 12 instead of
    // byte 9, and its colours would be shifted by one pixel.
    const auto pixels = drawAndRead(*texture.texture, 3, 2);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ((Rgba{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255}), pixels[i]) << i;
    }
}

TEST_F(TextureTest, ImagesAreConvertedToTheRequestedFormat) {
    ImageHolder grey;
    // A grey PNG is the one-channel source here: converted to RGBA8888, each value fills three
    // channels and alpha becomes 255.
    ASSERT_TRUE(decode(grey.image, pngBytes(2, 1, PNG_COLOR_TYPE_GRAY, 8, {60, 180})));
    TextureHolder fromGrey;
    ASSERT_TRUE(fromGrey->initWithImage(grey.image, PixelFormat::RGBA8888));
    EXPECT_EQ(fromGrey->getPixelFormat(), PixelFormat::RGBA8888);
    auto pixels = drawAndRead(*fromGrey.texture, 2, 1);
    EXPECT_EQ(pixels[0], (Rgba{60, 60, 60, 255}));
    EXPECT_EQ(pixels[1], (Rgba{180, 180, 180, 255}));

    ImageHolder rgb;
    ASSERT_TRUE(decode(rgb.image, pngBytes(1, 1, PNG_COLOR_TYPE_RGB, 8, {255, 128, 0})));
    TextureHolder alpha;
    ASSERT_TRUE(alpha->initWithImage(rgb.image, PixelFormat::A8));
    EXPECT_EQ(alpha->getPixelFormat(), PixelFormat::A8);
    // A picture without alpha puts its luminance into A8, the same 151 as in the conversion table.
    EXPECT_EQ(drawAndRead(*alpha.texture, 1, 1)[0][3], 151);

    ImageHolder rgba;
    ASSERT_TRUE(decode(rgba.image, pngBytes(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 255})));
    TextureHolder kept;
    // RGBA8888 to BGRA8888 is not a supported conversion. The upload still succeeds, and the
    // texture reports the format the data really has.
    ASSERT_TRUE(kept->initWithImage(rgba.image, PixelFormat::BGRA8888));
    EXPECT_EQ(kept->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(kept->hasPremultipliedAlpha());
    EXPECT_EQ(kept->getStringForFormat(), std::string("RGBA8888"));

    // The default alpha format applies when none is given.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    TextureHolder byDefault;
    ASSERT_TRUE(byDefault->initWithImage(rgba.image));
    EXPECT_EQ(byDefault->getPixelFormat(), PixelFormat::RGBA4444);
    // The default is shared by all textures; AUTO has to be restored or later tests would convert
    // their images too.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
}

TEST_F(TextureTest, UploadsThatCannotSucceedAreRefused) {
    // Larger than the configured limit.
    TextureCapabilities small = TextureCapabilities::current();
    // Lowers the limit on a copy of the current capabilities. The picture below is 4097 wide, one
    // pixel past it, whatever the GPU could take.
    small.maxTextureSize = 4096;
    image_test::ScopedCapabilities limit(small);
    const Bytes wide(4097 * 16 * 4, 0);
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(wide.data(), ssize_t(wide.size()), 4097, 16, 8));
    TextureHolder tooWide;
    EXPECT_FALSE(tooWide->initWithImage(image.image));

    // GL itself refuses: wider than the GPU's real limit.
    GLint glMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glMax);
    // One row is enough to pass the real width limit, and keeps the buffer small even where that
    // limit is high.
    const Bytes row(size_t(glMax + 1) * 4, 0);
    TextureHolder refusedByGL;
    EXPECT_FALSE(
        refusedByGL->initWithData(row.data(), ssize_t(row.size()), PixelFormat::RGBA8888, glMax + 1, 1, Size()));
    // The refused upload may leave errors queued in GL, and glGetError returns one per call.
    // Emptying the queue keeps them out of later error checks.
    while (glGetError() != GL_NO_ERROR) {}

    // Data shorter than its pixels never reaches GL.
    TextureHolder shortData;
    // 2 x 2 RGBA8888 pixels need 16 bytes and 15 are announced. The name staying 0 shows that no
    // GL texture was left behind.
    EXPECT_FALSE(shortData->initWithData(wide.data(), 15, PixelFormat::RGBA8888, 2, 2, Size()));
    EXPECT_EQ(shortData->getName(), 0u);
    TextureHolder noLevels;
    EXPECT_FALSE(noLevels->initWithMipmaps(nullptr, 0, PixelFormat::RGBA8888, 1, 1));
}

// Collects what the log relay receives. It is a global because the lambda handed to setLogRelay
// captures nothing.
std::string g_textureLog;

// A grey picture that decodes within the budget but would take more than it
// as RGBA8888 (4 bytes a pixel: just past 256 MB here) is refused before the
// conversion, with one log line; in its own format it would still do. (The
// conversion and the driver's copy of a 16,384^2 grey picture took 2.5 GB.)
TEST_F(TextureTest, AConversionPastThePictureBudgetIsRefused) {
    // 8193 x 8192 pixels at 4 bytes are 268,468,224 bytes, 32,768 more than 256 x 1024 x 1024. The
    // message rounds that up to 257 MB. At one byte a pixel the grey picture itself takes a
    // quarter and decodes.
    const uint32_t width = 8193;
    const uint32_t height = 8192;
    // Guards the premise of the test: if the budget grew, the refusals below would prove nothing.
    ASSERT_FALSE(DecodeBudget::allows(width, height, 4));
    ImageHolder grey;
    ASSERT_TRUE(decode(grey.image, pngBytes(width, height, PNG_COLOR_TYPE_GRAY, 8, Bytes(size_t(width) * height, 0))));
    ASSERT_EQ(grey->getRenderFormat(), PixelFormat::I8);
    // The target format can come from the argument or from the default alpha format, and both
    // routes must meet the same check.
    for (const bool byDefault : {false, true}) {
        g_textureLog.clear();
        setLogRelay([](const char* line) { g_textureLog += line; });
        TextureHolder texture;
        if (byDefault) {
            Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
            EXPECT_FALSE(texture->initWithImage(grey.image));
            Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
        } else {
            EXPECT_FALSE(texture->initWithImage(grey.image, PixelFormat::RGBA8888));
        }
        // Taken off before the checks, so that nothing logged afterwards lands in the text being
        // examined.
        setLogRelay(nullptr);
        EXPECT_EQ(texture->getName(), 0u);
        // Counting line ends shows that the refusal was logged once, not again by a later step.
        EXPECT_EQ(std::count(g_textureLog.begin(), g_textureLog.end(), '\n'), 1) << g_textureLog;
        EXPECT_NE(g_textureLog.find("8193 x 8192 pixels is refused: its texture takes 257 MB"), std::string::npos)
            << g_textureLog;
    }
}

// Builds one 8-byte DXT1 block per level, which is enough for 4 x 4, 2 x 2 and 1 x 1, as a block
// covers 4 x 4 texels. The first two bytes hold colour 0, set to white in RGB565; the zero index
// bits make each texel pick that colour.
Bytes dxt1WhiteLevels(int levels) {
    Bytes body;
    for (int i = 0; i < levels; ++i) {
        Bytes block(8, 0);
        putLE16(block, 0, 0xFFFF);
        body.insert(body.end(), block.begin(), block.end());
    }
    return body;
}

TEST_F(TextureTest, S3tcUploadsCompressedOrDecodedInSoftware) {
    const Bytes file = ddsBytes("DXT1", 4, 4, 1, dxt1WhiteLevels(1));
    TextureCapabilities gpu = TextureCapabilities::current();
    // Without S3TC in the driver the compressed half cannot run, so the whole test is skipped, not
    // failed.
    if (!gpu.supportsS3TC) GTEST_SKIP() << "this GL has no S3TC";
    for (bool hardware : {true, false}) {
        SCOPED_TRACE(hardware ? "compressed upload" : "software decode");
        TextureCapabilities caps = gpu;
        caps.supportsS3TC = hardware;
        // Has to live through both the decoding and the upload, as the switch decides whether the
        // blocks are kept or unpacked. It is made anew on each turn.
        image_test::ScopedCapabilities scoped(caps);
        ImageHolder image;
        ASSERT_TRUE(decode(image.image, file));
        TextureHolder texture;
        ASSERT_TRUE(texture->initWithImage(image.image));
        EXPECT_EQ(texture->getPixelFormat(), hardware ? PixelFormat::S3TC_DXT1 : PixelFormat::RGBA8888);
        // The software decoder keeps 5-bit colours' low bits zero (248); GPUs
        // replicate the high bits (255).
        const int tolerance = hardware ? 7 : 0;
        // For red and blue, 31 << 3 = 248 is the software value and 255 the replicated one, hence
        // a tolerance of 7 on the GPU route. Green and alpha must be exactly 255 on both.
        for (const Rgba& pixel : drawAndRead(*texture.texture, 4, 4)) {
            EXPECT_NEAR(pixel[0], 248, tolerance);
            EXPECT_EQ(pixel[1], 255);
            EXPECT_NEAR(pixel[2], 248, tolerance);
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

// Three levels of a 4 x 4 picture, unpacked in software because S3TC is switched off. A requested
// format is not applied to a picture with several levels, so the result is RGBA8888 and not
// RGB565.
TEST_F(TextureTest, MipmappedImagesUploadEveryLevel) {
    TextureCapabilities caps = TextureCapabilities::current();
    caps.supportsS3TC = false;
    image_test::ScopedCapabilities scoped(caps);
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, ddsBytes("DXT1", 4, 4, 3, dxt1WhiteLevels(3))));
    TextureHolder texture;
    ASSERT_TRUE(texture->initWithImage(image.image, PixelFormat::RGB565));  // ignored for several levels
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
    GLint minFilter = 0, width = 0;
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // Level 2 of a picture 4 wide is 4 >> 2 = 1 wide. A level that was never uploaded would report
    // width 0.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(width, 1);
    // The texture was bound directly above, so the engine's record of the bound texture may be out
    // of date.
    GL::invalidateStateCache();
}

// Asks GL for the filter in force instead of trusting the texture's own flag, which is what lets
// the next test tell a skipped GL call from a repeated one.
GLint minFilterOf(const Texture2D& texture) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    GL::invalidateStateCache();
    return value;
}

TEST_F(TextureTest, FilteringSwitchesOnlyWhenItChanges) {
    const Bytes data(4, 255);
    TextureHolder texture;
    ASSERT_TRUE(texture->initWithData(data.data(), 4, PixelFormat::RGBA8888, 1, 1, Size()));
    EXPECT_EQ(minFilterOf(*texture.texture), GL_LINEAR);
    // The first change from smooth to alias filtering must reach GL at once.
    texture->setAliasTexParameters();
    EXPECT_EQ(minFilterOf(*texture.texture), GL_NEAREST);
    // Changed behind its back: a second call makes no GL call, so it stays.
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL::invalidateStateCache();
    texture->setAliasTexParameters();
    EXPECT_EQ(minFilterOf(*texture.texture), GL_LINEAR);
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(minFilterOf(*texture.texture), GL_LINEAR);

    // Explicit parameters are sent to GL whatever the alias setting says: the filter becomes
    // GL_NEAREST although anti-aliasing was chosen just before.
    texture->setTexParameters({GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT});
    EXPECT_EQ(minFilterOf(*texture.texture), GL_NEAREST);

    // Without a GL object only the flag changes; the next upload uses it.
    TextureHolder unnamed;
    // No data was uploaded yet, so there is no GL object to set a parameter on. The choice is
    // remembered and shows up after initWithData.
    unnamed->setAliasTexParameters();
    EXPECT_TRUE(test::noGLError());
    ASSERT_TRUE(unnamed->initWithData(data.data(), 4, PixelFormat::RGBA8888, 1, 1, Size()));
    EXPECT_EQ(minFilterOf(*unnamed.texture), GL_NEAREST);

    // After the release the name is 0 and an update is refused, as there is no texture left to
    // write into.
    texture->releaseGLTexture();
    EXPECT_EQ(texture->getName(), 0u);
    EXPECT_FALSE(texture->updateWithData(data.data(), 0, 0, 1, 1));
}

TEST_F(TextureTest, UpdateReplacesARectangle) {
    const Bytes black(2 * 2 * 4, 0);
    TextureHolder texture;
    ASSERT_TRUE(texture->initWithData(black.data(), 16, PixelFormat::RGBA8888, 2, 2, Size()));
    const Bytes white(4, 255);
    // The offset is (1, 1) and the size 1 x 1, so the pixel at index 1 x 2 + 1 = 3 changes, and
    // pixel 0 must stay transparent black.
    ASSERT_TRUE(texture->updateWithData(white.data(), 1, 1, 1, 1));
    const auto pixels = drawAndRead(*texture.texture, 2, 2);
    EXPECT_EQ(pixels[3], (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixels[0], (Rgba{0, 0, 0, 0}));
}

// An empty type whose address serves as a key for cap insets; the test needs a distinct non-null
// pointer and no real sprite frame.
class SpriteFrameStandIn {};

// Runs without the GL fixture: nothing here uploads, so the texture keeps name 0 and the format
// AUTO, which has no name string.
TEST(Texture2DRecords, DescriptionSizesInsetsAndAlphaTexture) {
    auto* texture = new Texture2D;
    EXPECT_EQ(texture->getDescription(), "<Texture2D | Name = 0 | Dimensions = 0 x 0 | Coordinates = (0.00, 0.00)>");
    EXPECT_EQ(texture->getStringForFormat(), nullptr);  // AUTO
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::RGB888), 24);
    // Formats without an entry for their bit count give 0, so a caller has to expect 0 before
    // dividing by it.
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::PVRTC4), 0);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::NONE), 0);

    EXPECT_FALSE(texture->hasNinePatchInfo());
    auto* frame = reinterpret_cast<SpriteFrame*>(new SpriteFrameStandIn);
    // Insets stored under a null frame belong to the texture as a whole, and the lookup falls back
    // on them. After the frame's own entry is removed, its x goes from 5 back to 1.
    texture->addSpriteFrameCapInsets(nullptr, Rect(1, 2, 3, 4));
    texture->addSpriteFrameCapInsets(frame, Rect(5, 6, 7, 8));
    EXPECT_TRUE(texture->hasNinePatchInfo());
    EXPECT_FLOAT_EQ(texture->getSpriteFrameCapInsets(frame).origin.x, 5);
    texture->removeSpriteFrameCapInsets(frame);
    EXPECT_FLOAT_EQ(texture->getSpriteFrameCapInsets(frame).origin.x, 1);
    EXPECT_FLOAT_EQ(texture->getSpriteFrameCapInsets(nullptr).size.height, 4);
    // Cast back first, because an object has to be deleted through the type it was created with.
    delete reinterpret_cast<SpriteFrameStandIn*>(frame);

    auto* alpha = new Texture2D;
    texture->setAlphaTexture(nullptr);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    texture->setAlphaTexture(alpha);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // One reference is the test's own, the other was taken by texture. The test gives up its own
    // below and leaves the other to texture.
    EXPECT_EQ(alpha->getReferenceCount(), 2u);
    EXPECT_EQ(texture->getAlphaTextureName(), 0u);
    alpha->release();
    texture->release();
}

// At content scale 2 the 4 pixels are 2 points wide, while the size in pixels stays 4. The scale
// is looked up on each call, as it is set after the upload here.
TEST_F(TextureTest, ContentSizeIsInPoints) {
    const Bytes data(4 * 4 * 4, 1);
    TextureHolder texture;
    ASSERT_TRUE(texture->initWithData(data.data(), 64, PixelFormat::RGBA8888, 4, 4, Size()));
    setContentScaleFactorSource([] { return 2.0f; });
    EXPECT_FLOAT_EQ(texture->getContentSize().width, 2);
    EXPECT_FLOAT_EQ(texture->getContentSizeInPixels().width, 4);
    // The source is shared by the whole process, so null puts the default back. The description
    // below gives its dimensions in pixels.
    setContentScaleFactorSource(nullptr);
    EXPECT_EQ(texture->getDescription(), "<Texture2D | Name = " + std::to_string(texture->getName()) +
                                             " | Dimensions = 4 x 4 | Coordinates = (1.00, 1.00)>");
}

}  // namespace

namespace {

using namespace stage2d;
using texture_test::Rgba;
using texture_test::TextureHolder;
using texture_test::TextureTest;

// The texture's own program: with the identity matrices of a GL layer
// without a director, a rectangle from (-1, -1) to (1, 1) covers the target.
// The picture's first row is its top row, so it lands in the target's top row.
TEST_F(TextureTest, DrawsWithItsOwnProgram) {
    // Four different colours, so a picture drawn upside down or mirrored would fail at least one
    // of the checks.
    const Bytes pixels = {255, 0, 0,   255, 0,   255, 0,   255,   // top row: red, green
                          0,   0, 255, 255, 255, 255, 255, 255};  // bottom row: blue, white
    TextureHolder texture;
    ASSERT_TRUE(texture->initWithData(pixels.data(), 16, PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
    ASSERT_NE(texture->getGLProgram(), nullptr);
    // The program is the shared one from the cache, not one compiled for each texture.
    EXPECT_EQ(texture->getGLProgram(),
              GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
    // Nearest filtering gives each target pixel the colour of one texel, so the comparison can be
    // exact.
    texture->setAliasTexParameters();

    for (bool atPoint : {false, true}) {
        SCOPED_TRACE(atPoint ? "drawAtPoint" : "drawInRect");
        test::OffscreenTarget target(2, 2);
        // With blending off the target receives the drawn colours as they are, without mixing in
        // what was there before.
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (atPoint) {
            texture->drawAtPoint(Vec2(-1, -1));  // 2 x 2 pixels wide in clip units
        } else {
            // The rectangle starts at (-1, -1) and is 2 x 2 in size, the full range of clip space,
            // so both ways of drawing must fill the same four pixels.
            texture->drawInRect(Rect(-1, -1, 2, 2));
        }
        EXPECT_TRUE(test::noGLError());
        // GL counts rows from the bottom, so y = 1 is the top row of the target and must show red
        // and green.
        EXPECT_EQ(test::OffscreenTarget::pixel(0, 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(test::OffscreenTarget::pixel(1, 1), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(test::OffscreenTarget::pixel(0, 0), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(test::OffscreenTarget::pixel(1, 0), (Rgba{255, 255, 255, 255}));
    }
    // Undoes the vertex arrays and the program that drawing left switched on, so later tests do
    // not inherit them.
    GL::enableVertexAttribs(0);
    GL::useProgram(0);

    texture->setGLProgram(nullptr);
    EXPECT_EQ(texture->getGLProgram(), nullptr);
}

}  // namespace

namespace {

using namespace stage2d;
using texture_test::TextureHolder;
using texture_test::TextureTest;

TEST_F(TextureTest, TextBecomesATexture) {
    TextureHolder text;
    ASSERT_TRUE(text->initWithString("Hi", "Sans", 20));
    EXPECT_EQ(text->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(text->hasPremultipliedAlpha());
    const int width = text->getPixelsWide(), height = text->getPixelsHigh();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // Glyph shapes depend on the fonts installed, so the test just counts pixels with some alpha
    // and asks for at least one.
    int drawn = 0;
    for (const auto& pixel : drawAndRead(*text.texture, width, height)) drawn += pixel[3] > 0;
    EXPECT_GT(drawn, 0) << "the glyphs reach the texture";

    // Sizes are points: at content scale 2 the bitmap has twice the pixels.
    setContentScaleFactorSource([] { return 2.0f; });
    TextureHolder scaled;
    ASSERT_TRUE(scaled->initWithString("Hi", "Sans", 20));
    setContentScaleFactorSource(nullptr);
    // Asks for more than one and a half times the width, not exactly twice, because glyph widths
    // are rounded separately at each size.
    EXPECT_GT(scaled->getPixelsWide(), width * 3 / 2);

    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    TextureHolder converted;
    // The result is kept and checked after the default format is restored. An ASSERT here would
    // leave the function on failure, and later tests would run with RGBA4444.
    const bool convertedOk = converted->initWithString("Hi", "Sans", 20);
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
    ASSERT_TRUE(convertedOk);
    EXPECT_EQ(converted->getPixelFormat(), PixelFormat::RGBA4444);

    FontDefinition unknownAlignment;
    unknownAlignment._fontName = "Sans";
    unknownAlignment._fontSize = 20;
    // Casts a number that is not a known alignment; the text must be refused, not laid out by
    // guess.
    unknownAlignment._vertAlignment = TextVAlignment(7);
    TextureHolder refused;
    EXPECT_FALSE(refused->initWithString("Hi", unknownAlignment));
    EXPECT_FALSE(refused->initWithString("", "Sans", 20));
    EXPECT_FALSE(refused->initWithString(nullptr, "Sans", 20));
    // Three refusals in a row on the same texture, for a bad alignment, an empty text and a null
    // text, must leave no GL object behind.
    EXPECT_EQ(refused->getName(), 0u);
}

}  // namespace
