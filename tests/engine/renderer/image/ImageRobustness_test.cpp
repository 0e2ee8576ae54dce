// Every reader against damaged input: cut copies of each fixture at every
// length, and a seeded, time-boxed mutation run. Both run under the
// sanitizers, so a read past a buffer or a leak fails them too.

#include <png.h>

#include <unistd.h>

#include <optional>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/renderer/image/ImageTestSupport.h"
#include "foundation/formats/Etc1.h"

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
        {"gzip png", gzipBytes(png)},
        {"ccz pvr", cczBytes(pvrV3Bytes(0x0008080800626772ULL, 2, 2, 1, gradient(12)))},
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

TEST(ImageRobustness, EveryFixtureLoadsWholeAndNoCutCopyLoads) {
    for (const auto& caps : capabilitySets()) {
        ScopedCapabilities scoped(caps);
        for (const auto& fixture : fixtures()) {
            SCOPED_TRACE(fixture.name);
            ImageHolder whole;
            const bool expectWhole =
                !(caps.supportsPVRTC && std::string(fixture.name).find("pvrtc") != std::string::npos);
            ASSERT_EQ(decode(whole.image, fixture.bytes), expectWhole);
            if (expectWhole) expectConsistent(*whole.image, fixture.name);
            for (size_t length = 0; length < fixture.bytes.size(); ++length) {
                ImageHolder cut;
                EXPECT_FALSE(cut->initWithImageData(fixture.bytes.data(), ssize_t(length))) << "length " << length;
            }
        }
    }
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

// Refusals are logged on standard output, one line each: a mutation run
// makes hundreds of thousands, which are sent to /dev/null meanwhile.
class SilencedStandardOutput {
public:
    SilencedStandardOutput() {
        std::fflush(stdout);
        _saved = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~SilencedStandardOutput() {
        std::fflush(stdout);
        dup2(_saved, STDOUT_FILENO);
        close(_saved);
    }

private:
    int _saved;
};

// Mutated fixtures: no crash, no leak, and whatever loads is consistent.
// STAGE2D_FUZZ_SECONDS and STAGE2D_FUZZ_SEED lengthen a run or replay one.
TEST(ImageRobustness, MutatedFixturesNeverBreakTheReaders) {
    const char* secondsText = std::getenv("STAGE2D_FUZZ_SECONDS");
    const char* seedText = std::getenv("STAGE2D_FUZZ_SEED");
    const double seconds = secondsText ? std::atof(secondsText) : 8.0;
    const uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 20260101u;
    std::mt19937 random(seed);
    const auto all = fixtures();
    const auto caps = capabilitySets();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t runs = 0, loaded = 0;
    std::optional<SilencedStandardOutput> silence(std::in_place);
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
