// Fonts FreeType would unpack itself, each time it opens or seeks: compressed
// bitmap fonts and fonts in the second compressed web format are unpacked by
// the engine once, within the bound of inflated data.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/text/CompressedFontFixtures.h"
#include "engine/text/TrueTypeFixture.h"
#include "foundation/formats/FormatLimits.h"
#include "foundation/math/Rect.h"
#include "support/AllocationMeter.h"
#include "support/CapturedLog.h"
#include "support/ScratchFolder.h"
#include "text/font/FontFreeType.h"

using namespace stage2d;

namespace {

struct Releaser {
    void operator()(FontFreeType* font) const { font->release(); }
};
using FontPtr = std::unique_ptr<FontFreeType, Releaser>;

FontPtr makeFont(const std::string& path, float size) {
    return FontPtr(FontFreeType::create(path, size, GlyphCollection::DYNAMIC, nullptr, false, 0));
}

// A glyph's image as the atlas gets it: its size and one byte a pixel.
struct GlyphImage {
    long width = 0;
    long height = 0;
    std::vector<unsigned char> pixels;
    bool operator==(const GlyphImage&) const = default;
};

GlyphImage glyphImage(FontFreeType& font, char32_t code) {
    GlyphImage glyph;
    Rect rect;
    int advance = 0;
    const unsigned char* image = font.getGlyphBitmap(code, glyph.width, glyph.height, rect, advance);
    if (image != nullptr) glyph.pixels.assign(image, image + glyph.width * glyph.height);
    return glyph;
}

// The inflated data's bound, put back when the test ends.
struct KeptInflatedBound {
    uint64_t bound = formats::maxInflatedEntrySize();
    ~KeptInflatedBound() { formats::setMaxInflatedEntrySize(bound); }
};

const struct StreamKind {
    const char* name;
    std::function<std::string(const std::string&)> compress;
} kStreamKinds[] = {
    {"gzip", text_test::gzipStream},
    {"compress (LZW)", text_test::lzwStream},
    {"bzip2", text_test::bzip2Stream},
};

// Whether FreeType itself opens the font in such a stream (a FreeType may be
// built without a stream kind, as Debian's is without bzip2).
bool freeTypeOpens(const StreamKind& kind) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    const std::string font = kind.compress(text_test::pcfFont());
    FT_Face face = nullptr;
    const bool opens = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()),
                                          static_cast<FT_Long>(font.size()), 0, &face) == 0;
    if (opens) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return opens;
}

// FreeType inflates a compressed bitmap font as it reads it, unbounded, and
// from the top again at every seek backwards (a 0.5 MB gzip font with 512 MiB
// of zeros before its bitmaps took 32-52 s for 26 letters). In every stream
// kind the font draws as its plain form does; one that inflates past the
// bound is refused with one log line, and a cut stream or one that holds no
// bitmap font is refused.
TEST(CompressedFonts, BitmapFontsInflateOnceWithinTheInflatedDataBound) {
    test::ScratchFolder scratch;
    const std::string plain = text_test::pcfFont();
    auto plainFont = makeFont(scratch.write("plain.pcf", plain), 8);
    ASSERT_TRUE(plainFont);
    const GlyphImage a = glyphImage(*plainFont, U'A');
    const GlyphImage z = glyphImage(*plainFont, U'Z');
    ASSERT_EQ(a.width, 5);
    ASSERT_EQ(a.height, 7);

    KeptInflatedBound kept;
    formats::setMaxInflatedEntrySize(2u << 20);
    for (const StreamKind& kind : kStreamKinds) {
        SCOPED_TRACE(kind.name);
        const std::string sound = scratch.write("sound.pcf.z", kind.compress(plain));
        if (!freeTypeOpens(kind)) {
            // Nothing to read it with: refused as FreeType refuses it, said once.
            test::CapturedLog log;
            EXPECT_FALSE(makeFont(sound, 8));
            EXPECT_EQ(log.count("sound.pcf.z"), 1);
            continue;
        }
        {
            auto font = makeFont(sound, 8);
            ASSERT_TRUE(font);
            EXPECT_EQ(glyphImage(*font, U'A'), a);
            EXPECT_EQ(glyphImage(*font, U'Z'), z);
        }
        // Zeros before the bitmaps: within the bound the font reads as it is.
        {
            auto font = makeFont(scratch.write("gap.pcf.z", kind.compress(text_test::pcfFont(1u << 20))), 8);
            ASSERT_TRUE(font);
            EXPECT_EQ(glyphImage(*font, U'Z'), z);
        }
        test::CapturedLog log;
        EXPECT_FALSE(makeFont(scratch.write("past.pcf.z", kind.compress(text_test::pcfFont(3u << 20))), 8));
        EXPECT_EQ(log.count("past.pcf.z"), 1);

        const std::string whole = kind.compress(plain);
        EXPECT_FALSE(makeFont(scratch.write("cut.pcf.z", whole.substr(0, whole.size() / 2)), 8));
        EXPECT_FALSE(makeFont(scratch.write("text.z", kind.compress(std::string(4096, 'A'))), 8));
    }
}

// FreeType rebuilds a WOFF2 font's plain form for every face it opens (29 MiB
// of tables cost 31 MB more a label size). The engine has it rebuilt once:
// the font draws as its plain form does, further sizes share the copy, and a
// font whose tables pass the inflated data's bound is refused with one line.
TEST(CompressedFonts, Woff2FontsAreRebuiltOnceForEverySize) {
    test::ScratchFolder scratch;
    text_test::FixtureFont boxes;
    boxes.glyphs = {text_test::FixtureGlyph{}, text_test::box(500, 500, U"a")};
    const std::string plain = text_test::buildTrueTypeFont(boxes);
    {
        auto plainFont = makeFont(scratch.write("boxes.ttf", plain), 20);
        auto font = makeFont(scratch.write("boxes.woff2", text_test::woff2Font(plain)), 20);
        ASSERT_TRUE(plainFont && font);
        const GlyphImage glyph = glyphImage(*font, U'a');
        EXPECT_EQ(glyph.width, 10);
        EXPECT_EQ(glyph, glyphImage(*plainFont, U'a'));
    }
    // One more table of 4 MiB: once a size is open, two more share its copy.
    const std::string padded = scratch.write("padded.woff2", text_test::woff2Font(plain, 4u << 20));
    if (test::AllocationMeter::available()) {
        std::vector<FontPtr> sizes;
        sizes.push_back(makeFont(padded, 20));
        ASSERT_TRUE(sizes.back());
        test::AllocationMeter meter;
        for (float size : {30.0f, 40.0f}) {
            sizes.push_back(makeFont(padded, size));
            ASSERT_TRUE(sizes.back());
        }
        EXPECT_LT(meter.bytes(), 1u << 20);
    }
    KeptInflatedBound kept;
    formats::setMaxInflatedEntrySize(2u << 20);
    test::CapturedLog log;
    EXPECT_FALSE(makeFont(padded, 20));
    EXPECT_EQ(log.count("padded.woff2"), 1);
    EXPECT_TRUE(makeFont(scratch.write("small.woff2", text_test::woff2Font(plain, 1u << 20)), 20));
}

}  // namespace
