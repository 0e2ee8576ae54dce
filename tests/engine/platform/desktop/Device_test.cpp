#include "platform/desktop/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "foundation/base/Log.h"
#include "support/MarkPiles.h"

namespace stage2d {
namespace {

using Align = Device::TextAlign;

struct Bitmap {
    Data data;
    int width = -1;
    int height = -1;
    bool premultiplied = false;

    const unsigned char* pixel(int x, int y) const { return data.getBytes() + (y * width + x) * 4; }
};

Bitmap render(const char* text, const FontDefinition& font, Align align) {
    Bitmap bitmap;
    bitmap.data = Device::getTextureDataForText(text, font, align, bitmap.width, bitmap.height, bitmap.premultiplied);
    return bitmap;
}

FontDefinition font(int size, float width = 0, float height = 0, int overflow = 0) {
    FontDefinition definition;
    definition._fontName = "fonts/Arial.ttf";
    definition._fontSize = size;
    definition._dimensions = Size(width, height);
    definition._overflow = overflow;
    return definition;
}

// The smallest rectangle holding every pixel with any alpha.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

Ink inkOf(const Bitmap& bitmap) {
    Ink ink;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixel(x, y)[3] != 0) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

TEST(DeviceDensity, DotsPerInchFromPixelsAndMillimetres) {
    const struct {
        int pixels, millimetres, dpi;
    } cases[] = {{1440, 331, 110}, {1280, 338, 96}, {2560, 597, 108}, {1024, 0, 96}, {1024, -5, 96}};
    for (const auto& c : cases) {
        EXPECT_EQ(dotsPerInch(c.pixels, c.millimetres), c.dpi) << c.pixels << "/" << c.millimetres;
    }
    // The virtual screen of the test run has a density of its own.
    EXPECT_GT(Device::getDPI(), 0);
}

TEST(DeviceText, AnUnboundedTextIsExactlyItsMeasuredBox) {
    const Bitmap one = render("Hello", font(20), Align::CENTER);
    ASSERT_FALSE(one.data.isNull());
    EXPECT_TRUE(one.premultiplied);
    EXPECT_EQ(one.data.getSize(), static_cast<ssize_t>(one.width) * one.height * 4);
    const Ink ink = inkOf(one);
    ASSERT_FALSE(ink.empty());
    // The box hugs the text: ink reaches within a few pixels of every side.
    EXPECT_LE(ink.left, 3);
    EXPECT_GE(ink.right, one.width - 4);
    EXPECT_LE(ink.top, one.height / 2);
    EXPECT_GE(ink.bottom, one.height / 2);

    // Twice the text, twice the width; two lines, twice the height.
    const Bitmap twice = render("HelloHello", font(20), Align::CENTER);
    EXPECT_NEAR(twice.width, 2 * one.width, 2);
    EXPECT_EQ(twice.height, one.height);
    const Bitmap lines = render("Hello\nHello", font(20), Align::CENTER);
    EXPECT_EQ(lines.width, one.width);
    EXPECT_NEAR(lines.height, 2 * one.height, 2);
    // A larger font, a larger box.
    const Bitmap large = render("Hello", font(40), Align::CENTER);
    EXPECT_NEAR(large.height, 2 * one.height, 4);
}

TEST(DeviceText, AlignmentPlacesTheTextInAFixedBox) {
    const struct {
        Align align;
        bool top, bottom, left, right;  // which sides the ink must hug
    } cases[] = {
        {Align::TOP, true, false, false, false},     {Align::BOTTOM, false, true, false, false},
        {Align::TOP_LEFT, true, false, true, false}, {Align::BOTTOM_RIGHT, false, true, false, true},
        {Align::LEFT, false, false, true, false},    {Align::RIGHT, false, false, false, true},
        {Align::CENTER, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        const Bitmap bitmap = render("Text", font(20, 200, 50), c.align);
        ASSERT_EQ(bitmap.width, 200);
        ASSERT_EQ(bitmap.height, 50);
        const Ink ink = inkOf(bitmap);
        ASSERT_FALSE(ink.empty());
        const int topGap = ink.top;
        const int bottomGap = 49 - ink.bottom;
        const int leftGap = ink.left;
        const int rightGap = 199 - ink.right;
        if (c.top) {
            EXPECT_LT(topGap, 10);
        }
        if (c.bottom) {
            EXPECT_LT(bottomGap, 10);
        }
        if (c.top || c.bottom) {
            EXPECT_GT(c.top ? bottomGap : topGap, 15);
        }
        if (!c.top && !c.bottom) {
            EXPECT_NEAR(topGap, bottomGap, 8);
        }
        if (c.left) {
            EXPECT_LT(leftGap, 5);
        }
        if (c.right) {
            EXPECT_LT(rightGap, 5);
        }
        if (!c.left && !c.right && c.align != Align::TOP && c.align != Align::BOTTOM) {
            EXPECT_NEAR(leftGap, rightGap, 3);
        }
    }
}

TEST(DeviceText, PixelsArePremultipliedFillColour) {
    FontDefinition definition = font(24);
    definition._fontFillColor = Color3B(255, 128, 0);
    definition._fontAlpha = 128;
    const Bitmap bitmap = render("Mm", definition, Align::CENTER);
    ASSERT_FALSE(bitmap.data.isNull());
    int inked = 0;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const unsigned char* p = bitmap.pixel(x, y);
            if (p[3] == 0) {
                EXPECT_EQ(p[0] | p[1] | p[2], 0);
                continue;
            }
            // Hard edges: every inked pixel is the whole colour at the given alpha.
            ++inked;
            EXPECT_EQ(p[3], 128);
            EXPECT_EQ(p[0], 128);
            EXPECT_NEAR(p[1], 64, 1);
            EXPECT_EQ(p[2], 0);
        }
    }
    EXPECT_GT(inked, 20);
}

TEST(DeviceText, ShrinkLowersTheSizeUntilTheTextFits) {
    const Bitmap nominal = render("Hello World", font(40), Align::TOP_LEFT);
    ASSERT_GT(nominal.width, 120);

    const Bitmap shrunk = render("Hello World", font(40, 120, 40, 2), Align::TOP_LEFT);
    ASSERT_EQ(shrunk.width, 120);
    ASSERT_EQ(shrunk.height, 40);
    const Ink ink = inkOf(shrunk);
    ASSERT_FALSE(ink.empty());
    // Smaller than at the nominal size, and wholly inside the box.
    EXPECT_LT(ink.bottom - ink.top, inkOf(nominal).bottom - inkOf(nominal).top);
    EXPECT_LT(ink.right, 119);

    // Without wrapping the line must shrink to the width on its own.
    FontDefinition oneLine = font(40, 120, 0, 2);
    oneLine._enableWrap = false;
    const Bitmap line = render("Hello World", oneLine, Align::TOP_LEFT);
    ASSERT_EQ(line.width, 120);
    EXPECT_LT(line.height, nominal.height);

    // Never fits: empty, and the outputs untouched.
    Bitmap never;
    never.width = 7;
    never.height = 9;
    never.data = Device::getTextureDataForText("Hello World", font(40, 2, 2, 2), Align::CENTER, never.width,
                                               never.height, never.premultiplied);
    EXPECT_TRUE(never.data.isNull());
    EXPECT_EQ(never.width, 7);
    EXPECT_EQ(never.height, 9);
    EXPECT_FALSE(never.premultiplied);
}

// Shrinking finds the largest size that fits whatever the nominal size: one
// of millions of points (or the largest int) gives the very bitmap a nominal
// size just too large gives, without a layout per point on the way down.
TEST(DeviceText, ShrinkFromAHugeNominalSizeFindsTheSameFit) {
    const Bitmap reference = render("Hello World", font(40, 120, 40, 2), Align::TOP_LEFT);
    ASSERT_FALSE(reference.data.isNull());
    for (const int size : {1024, 1 << 20, INT_MAX}) {
        SCOPED_TRACE(size);
        const Bitmap shrunk = render("Hello World", font(size, 120, 40, 2), Align::TOP_LEFT);
        ASSERT_EQ(shrunk.width, reference.width);
        ASSERT_EQ(shrunk.height, reference.height);
        ASSERT_EQ(shrunk.data.getSize(), reference.data.getSize());
        EXPECT_EQ(0, std::memcmp(shrunk.data.getBytes(), reference.data.getBytes(), reference.data.getSize()));
    }
}

TEST(DeviceText, NothingToDrawGivesAnEmptyResultAndLeavesTheOutputs) {
    const struct {
        const char* text;
        FontDefinition definition;
    } cases[] = {
        {"", font(20)},
        {nullptr, font(20)},
        {"\xff\xfe bad", font(20)},
        {"\xc3", font(20)},
        {"wide", font(20, 40000, 10)},  // too wide for the 16-bit sizes downstream
        {"tall", font(20, 10, 32768)},
    };
    for (const auto& c : cases) {
        int width = -3;
        int height = -4;
        bool premultiplied = false;
        const Data data =
            Device::getTextureDataForText(c.text, c.definition, Align::CENTER, width, height, premultiplied);
        EXPECT_TRUE(data.isNull()) << (c.text ? c.text : "(null)");
        EXPECT_EQ(width, -3);
        EXPECT_EQ(height, -4);
        EXPECT_FALSE(premultiplied);
    }
    // A font the desktop does not have falls back to its own sans font.
    FontDefinition missing = font(20);
    missing._fontName = "No Such Font Anywhere";
    EXPECT_FALSE(render("fallback", missing, Align::CENTER).data.isNull());
}

std::string g_logged;

// Puts the side limit back when the test ends, whatever it set.
class KeptSideLimit {
public:
    KeptSideLimit() : _saved(Device::getMaxTextBitmapSide()) {}
    ~KeptSideLimit() { Device::setMaxTextBitmapSide(_saved); }

private:
    int _saved;
};

// Boxes too large to allocate or to become a texture are refused before any
// pixel is drawn, with one log line, and leave the outputs untouched.
TEST(DeviceText, BitmapsPastTheSideOrByteLimitAreRefused) {
    KeptSideLimit kept;
    Device::setMaxTextBitmapSide(Device::kMaxTextBitmapSide);
    const size_t maxPixels = Device::kMaxTextBitmapBytes / 4;
    const int side = Device::kMaxTextBitmapSide;
    const struct {
        const char* what;
        FontDefinition definition;
        bool refused;
    } cases[] = {
        {"one pixel row past the bytes", font(20, 16000, float(maxPixels / 16000 + 1)), true},
        {"within the bytes", font(20, 16000, float(maxPixels / 16000)), false},
        {"30000 x 30000", font(20, 30000, 30000), true},
        {"past the side", font(20, float(side + 1), 10), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_logged.clear();
        setLogRelay([](const char* line) { g_logged += line; });
        Bitmap bitmap;
        bitmap.data = Device::getTextureDataForText("Hello", c.definition, Align::CENTER, bitmap.width, bitmap.height,
                                                    bitmap.premultiplied);
        setLogRelay(nullptr);
        EXPECT_EQ(bitmap.data.isNull(), c.refused);
        EXPECT_EQ(g_logged.find("text bitmap") != std::string::npos, c.refused) << g_logged;
        if (c.refused) {
            EXPECT_EQ(bitmap.width, -1);
            EXPECT_EQ(bitmap.height, -1);
        }
    }
}

// The renderer narrows the side to its largest texture; a limit past the
// 16-bit sizes downstream, or below one pixel, is held to them.
TEST(DeviceText, TheSideLimitFollowsWhatIsInstalled) {
    KeptSideLimit kept;
    Device::setMaxTextBitmapSide(100);
    EXPECT_FALSE(render("Hi", font(20, 100, 100), Align::CENTER).data.isNull());
    EXPECT_TRUE(render("Hi", font(20, 101, 20), Align::CENTER).data.isNull());
    EXPECT_TRUE(render("Hi", font(20, 20, 101), Align::CENTER).data.isNull());
    // Measured text counts as well as a fixed box.
    EXPECT_TRUE(render(std::string(200, 'W').c_str(), font(20), Align::CENTER).data.isNull());

    const std::pair<int, int> clamped[] = {{1 << 20, Device::kMaxTextBitmapSide}, {0, 1}, {-5, 1}, {4096, 4096}};
    for (auto [installed, held] : clamped) {
        Device::setMaxTextBitmapSide(installed);
        EXPECT_EQ(Device::getMaxTextBitmapSide(), held) << installed;
    }
}

// Measuring lays the text out as drawing does, so it gives the bitmap's size
// in every mode; it draws nothing, and a text past the bitmap limits is
// measured too, silently (a layout measures runs far wider than a texture).
TEST(DeviceText, MeasuringGivesTheSizeDrawingWouldWithoutDrawing) {
    const struct {
        const char* what;
        const char* text;
        FontDefinition definition;
        Align align;
    } cases[] = {
        {"unbounded", "Hello, world", font(20), Align::TOP_LEFT},
        {"two lines", "first\nsecond line", font(18), Align::CENTER},
        {"wrapped in a box", "words that wrap in a narrow box", font(16, 80, 0), Align::LEFT},
        {"a fixed box", "Hi", font(20, 120, 50), Align::BOTTOM_RIGHT},
        {"shrunk into a box", "shrink this text", font(40, 60, 30, 2), Align::CENTER},
        {"a default size", "default", font(0), Align::TOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bitmap bitmap = render(c.text, c.definition, c.align);
        ASSERT_FALSE(bitmap.data.isNull());
        int width = -1;
        int height = -1;
        ASSERT_TRUE(Device::measureText(c.text, c.definition, c.align, width, height));
        EXPECT_EQ(width, bitmap.width);
        EXPECT_EQ(height, bitmap.height);
    }

    KeptSideLimit kept;
    Device::setMaxTextBitmapSide(100);
    g_logged.clear();
    setLogRelay([](const char* line) { g_logged += line; });
    int width = -1;
    int height = -1;
    const bool measured = Device::measureText(std::string(200, 'W').c_str(), font(20), Align::CENTER, width, height);
    setLogRelay(nullptr);
    EXPECT_TRUE(measured);
    EXPECT_GT(width, 100 * 20);
    EXPECT_EQ(g_logged, "");
    // Nothing to measure: the outputs stay.
    width = height = -1;
    EXPECT_FALSE(Device::measureText("", font(20), Align::CENTER, width, height));
    EXPECT_FALSE(Device::measureText("\xff", font(20), Align::CENTER, width, height));
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

std::string repeated(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

bool sameBitmap(const Bitmap& a, const Bitmap& b) {
    return a.width == b.width && a.height == b.height && a.data.getSize() == b.data.getSize() &&
           std::memcmp(a.data.getBytes(), b.data.getBytes(), static_cast<std::size_t>(a.data.getSize())) == 0;
}

// A word many lines long is laid out in pieces, cut only between whole
// characters as the reader sees them: accents written as marks of their own
// stay on their letter, so the word draws as the same word written with
// fewer marks, on one line and wrapped.
TEST(DeviceText, ALongWordDrawsAsOneWord) {
    // e, a combining acute and a combining dot below; then e with a dot below
    // and the combining acute.
    const std::string decomposed = repeated("e\xcc\x81\xcc\xa3", 300);
    const std::string precomposed = repeated("\xe1\xba\xb9\xcc\x81", 300);
    for (float width : {0.0f, 500.0f, 123.0f}) {
        SCOPED_TRACE(width);
        const Bitmap marks = render(decomposed.c_str(), font(16, width), Align::LEFT);
        const Bitmap letters = render(precomposed.c_str(), font(16, width), Align::LEFT);
        ASSERT_FALSE(marks.data.isNull());
        EXPECT_TRUE(sameBitmap(marks, letters));
    }
}

// A long word is shaped in pieces of about 128 characters, apart from each
// other; a pair the font kerns (or joins) keeps its place across the end of
// a piece: the word is as wide with the pair where the first piece would end
// as with it inside a piece.
TEST(DeviceText, AKernedPairDrawsAsCloseWhereALongWordIsCut) {
    const auto word = [](const char* pair, std::size_t before) {
        return std::string(before, 'x') + pair + std::string(300 - before, 'x');
    };
    for (const char* pair : {"AV", "VA", "To", "Wa", "Ty", "LT", "Yo", "Te", "r.", "fi"}) {
        SCOPED_TRACE(pair);
        int insideW = -1;
        int insideH = -1;
        ASSERT_TRUE(Device::measureText(word(pair, 60).c_str(), font(60), Align::LEFT, insideW, insideH));
        for (std::size_t before : {std::size_t{126}, std::size_t{127}}) {
            SCOPED_TRACE(before);
            int width = -1;
            int height = -1;
            ASSERT_TRUE(Device::measureText(word(pair, before).c_str(), font(60), Align::LEFT, width, height));
            EXPECT_EQ(width, insideW);
            EXPECT_EQ(height, insideH);
        }
    }
}

// No family has a name a megabyte long: such a name draws as an unknown
// family does, in the desktop's sans font.
TEST(DeviceText, AHugeFontNameIsTheDefaultFamily) {
    FontDefinition huge = font(20);
    huge._fontName = std::string(1 << 20, 'x');
    FontDefinition sans = font(20);
    sans._fontName = "sans-serif";
    const std::string text = repeated("long words ", 40);
    const Bitmap bitmap = render(text.c_str(), huge, Align::LEFT);
    ASSERT_FALSE(bitmap.data.isNull());
    EXPECT_TRUE(sameBitmap(bitmap, render(text.c_str(), sans, Align::LEFT)));
}

// A text too long for any bitmap (a script's megabyte string) is refused
// from the layout of its start, saying so, without laying out the rest; a
// long text that fits is drawn in full, at the size measuring gives.
TEST(DeviceText, ALongTextPastTheLimitsIsRefusedFromItsStart) {
    KeptSideLimit kept;
    Device::setMaxTextBitmapSide(16384);
    const std::string megabyte(1 << 20, 'x');
    const std::string prose = repeated("a long text that fits in its box ", 2200);  // 72,600 characters
    const struct {
        const char* what;
        const std::string& text;
        FontDefinition definition;
        const char* logged;  // "" when drawn
    } cases[] = {
        {"a megabyte word on one line", megabyte, font(12), "at least"},
        {"a megabyte word wrapped at the widest side", megabyte, font(12, 16384, 0), "at least"},
        {"a megabyte word in a fixed box past the side", megabyte, font(12, 20000, 100), "20000 x 100"},
        {"a long text that fits its box", prose, font(12, 2000, 0), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_logged.clear();
        setLogRelay([](const char* line) { g_logged += line; });
        const Bitmap bitmap = render(c.text.c_str(), c.definition, Align::LEFT);
        setLogRelay(nullptr);
        if (*c.logged != '\0') {
            EXPECT_TRUE(bitmap.data.isNull());
            EXPECT_EQ(std::count(g_logged.begin(), g_logged.end(), '\n'), 1) << g_logged;
            EXPECT_NE(g_logged.find(c.logged), std::string::npos) << g_logged;
            continue;
        }
        ASSERT_FALSE(bitmap.data.isNull());
        EXPECT_EQ(g_logged, "");
        int width = -1;
        int height = -1;
        ASSERT_TRUE(Device::measureText(c.text.c_str(), c.definition, Align::LEFT, width, height));
        EXPECT_EQ(width, bitmap.width);
        EXPECT_EQ(height, bitmap.height);
        EXPECT_GT(height, 1000);  // many lines: the part laid out first would not have told
    }
}

// What the layout is handed of one text, drawn and measured (wrapped).
struct LaidOut {
    Bitmap bitmap;
    bool measured = false;
    std::string handed;  // every text handed to a layout, one after another
};

LaidOut layOut(const std::string& text) {
    LaidOut out;
    Device::setTextLayoutObserver([&](std::string_view laidOut) { out.handed += laidOut; });
    out.bitmap = render(text.c_str(), font(20), Align::CENTER);
    int width = -1;
    int height = -1;
    out.measured = Device::measureText(text.c_str(), font(20, 300, 0), Align::LEFT, width, height);
    Device::setTextLayoutObserver(nullptr);
    return out;
}

// A letter with thousands of marks (a player's text) costs what its first
// marks cost, whatever joins the letter: the work, counted as the characters
// handed to the layout, is the same for 16K and 64K of them and for the
// first 32 alone, and so is the bitmap; no more than 30 marks reach the
// layout in a row (stream-safe: a joiner goes between), and every joining
// character the layout is handed is among the first on the letter.
TEST(DeviceText, APileOnOneLetterCostsWhatItsFirstCharactersCost) {
    for (const test::Pile& pile : test::kPiles) {
        SCOPED_TRACE(pile.what);
        const LaidOut first = layOut(test::piled(pile, 32));
        ASSERT_FALSE(first.bitmap.data.isNull());
        EXPECT_TRUE(first.measured);
        for (std::size_t characters : {std::size_t{16} << 10, std::size_t{64} << 10}) {
            SCOPED_TRACE(characters);
            const LaidOut longer = layOut(test::piled(pile, characters));
            EXPECT_EQ(longer.handed, first.handed);
            EXPECT_TRUE(sameBitmap(longer.bitmap, first.bitmap));
            EXPECT_TRUE(longer.measured);
        }
        int run = 0;
        int longest = 0;
        for (const char* at = first.handed.c_str(); *at; at = g_utf8_next_char(at)) {
            run = g_unichar_combining_class(g_utf8_get_char(at)) != 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LE(longest, 30);
    }
}

// A paragraph whose width on one line passes the layout's int of 1/1024
// pixels (here 100,000 characters at 48 pixels) is wrapped in its box and
// drawn as its start is, instead of coming out as nothing.
TEST(DeviceText, AParagraphWiderThanTheLayoutsRangeIsDrawnInItsBox) {
    const std::string paragraph = repeated("a paragraph longer than any line could hold ", 2300);
    ASSERT_GT(paragraph.size(), 100000u);
    const std::string start = paragraph.substr(0, 1000);
    const FontDefinition box = font(48, 400, 300);
    const Bitmap whole = render(paragraph.c_str(), box, Align::TOP_LEFT);
    ASSERT_FALSE(whole.data.isNull());
    EXPECT_EQ(whole.width, 400);
    EXPECT_EQ(whole.height, 300);
    EXPECT_FALSE(inkOf(whole).empty());
    EXPECT_TRUE(sameBitmap(whole, render(start.c_str(), box, Align::TOP_LEFT)));
    int width = -1;
    int height = -1;
    ASSERT_TRUE(Device::measureText(paragraph.c_str(), font(48, 400, 0), Align::LEFT, width, height));
    EXPECT_EQ(width, 400);
    EXPECT_GT(height, 2300 * 48);  // every line of it
}

// What each layout is handed while a text is drawn or measured.
struct HandedToLayout {
    std::size_t bytes = 0;
    std::size_t mostLines = 0;  // in one layout

    HandedToLayout() {
        Device::setTextLayoutObserver([this](std::string_view text) {
            bytes += text.size();
            mostLines = std::max<std::size_t>(mostLines, std::count(text.begin(), text.end(), '\n') + 1);
        });
    }
    ~HandedToLayout() { Device::setTextLayoutObserver(nullptr); }
    HandedToLayout(const HandedToLayout&) = delete;
    HandedToLayout& operator=(const HandedToLayout&) = delete;
};

std::string numberedLines(int count, int from = 0) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += "row " + std::to_string(i) + (i % 3 ? "\n" : " longer\n");
    return text;
}

// Tens of thousands of lines are laid out a block of lines at a time, never
// all in one layout (whose cost grows with the square of its lines). In a box
// of fixed size aligned to its top or bottom, only the blocks from that edge
// that fill the box are laid out; what the box shows of the text's top is
// what it shows of its first lines. Without a box the text is refused, with
// one log line, once its blocks pass the largest bitmap.
TEST(DeviceText, ManyLinesAreLaidOutInBlocksAndOnlyAsFarAsTheBoxShows) {
    const std::string text = numberedLines(20000);
    const FontDefinition box = font(12, 400, 300);
    const struct {
        Align align;
        bool fromAnEdge;
    } cases[] = {{Align::TOP_LEFT, true}, {Align::TOP_RIGHT, true}, {Align::BOTTOM, true}, {Align::CENTER, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        HandedToLayout handed;
        const Bitmap bitmap = render(text.c_str(), box, c.align);
        ASSERT_FALSE(bitmap.data.isNull());
        EXPECT_EQ(bitmap.width, 400);
        EXPECT_EQ(bitmap.height, 300);
        EXPECT_FALSE(inkOf(bitmap).empty());
        int width = -1;
        int height = -1;
        EXPECT_TRUE(Device::measureText(text.c_str(), box, c.align, width, height));
        EXPECT_EQ(width, 400);
        EXPECT_EQ(height, 300);
        EXPECT_LE(handed.mostLines, 300u);
        if (c.fromAnEdge) {
            EXPECT_LT(handed.bytes, text.size() / 20);
        }
    }
    for (Align align : {Align::TOP_LEFT, Align::TOP_RIGHT}) {
        EXPECT_TRUE(sameBitmap(render(text.c_str(), box, align), render(numberedLines(40).c_str(), box, align)));
    }

    KeptSideLimit kept;
    Device::setMaxTextBitmapSide(16384);
    HandedToLayout handed;
    g_logged.clear();
    setLogRelay([](const char* line) { g_logged += line; });
    const Bitmap unboxed = render(text.c_str(), font(12), Align::CENTER);
    setLogRelay(nullptr);
    EXPECT_TRUE(unboxed.data.isNull());
    EXPECT_EQ(std::count(g_logged.begin(), g_logged.end(), '\n'), 1) << g_logged;
    EXPECT_NE(g_logged.find("at least"), std::string::npos) << g_logged;
    EXPECT_LE(handed.mostLines, 300u);
    // Measuring alone goes through every line, a block at a time.
    int width = -1;
    int height = -1;
    ASSERT_TRUE(Device::measureText(text.c_str(), font(12), Align::CENTER, width, height));
    EXPECT_GT(height, 20000 * 12);
    EXPECT_LE(handed.mostLines, 300u);
}

// A bitmap thousands of lines tall (a small font without a box) is drawn a
// block of lines at a time, as one layout of them all would draw them: its
// top is what the same width shows of the first lines (the widest first, so
// that both align their lines within the same width).
TEST(DeviceText, ThousandsOfLinesInASmallFontAreDrawnABlockAtATime) {
    const std::string widest = "the widest line of them all\n";
    const std::string text = widest + numberedLines(3000);
    for (Align align : {Align::LEFT, Align::CENTER, Align::RIGHT}) {
        SCOPED_TRACE(static_cast<int>(align));
        HandedToLayout handed;
        const Bitmap all = render(text.c_str(), font(5), align);
        ASSERT_FALSE(all.data.isNull());
        EXPECT_LE(handed.mostLines, 300u);
        int width = -1;
        int height = -1;
        ASSERT_TRUE(Device::measureText(text.c_str(), font(5), align, width, height));
        EXPECT_EQ(width, all.width);
        EXPECT_EQ(height, all.height);
        EXPECT_GT(all.height, 3000 * 5);

        const Align top = static_cast<Align>(0x10 | (static_cast<int>(align) & 0x0F));
        const Bitmap start = render((widest + numberedLines(200)).c_str(), font(5, float(all.width), 0), top);
        ASSERT_EQ(start.width, all.width);
        const std::size_t rowBytes = static_cast<std::size_t>(all.width) * 4;
        const std::size_t rows = static_cast<std::size_t>(start.height) - 10;  // the last line's is cut
        EXPECT_EQ(0, std::memcmp(all.data.getBytes(), start.data.getBytes(), rows * rowBytes));
        EXPECT_FALSE(inkOf(start).empty());
    }
}

// Shrinking thousands of lines into their box measures them a block at a
// time at every size tried, and draws them a block at a time once they fit.
TEST(DeviceText, ThousandsOfLinesAreShrunkIntoTheirBoxABlockAtATime) {
    HandedToLayout handed;
    const Bitmap fitted = render(numberedLines(1500).c_str(), font(30, 200, 9000, 2), Align::TOP_LEFT);
    ASSERT_FALSE(fitted.data.isNull());
    EXPECT_EQ(fitted.width, 200);
    EXPECT_EQ(fitted.height, 9000);
    const Ink ink = inkOf(fitted);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.bottom, 9000 / 2);  // every line, at a smaller size
    EXPECT_TRUE(render(numberedLines(20000).c_str(), font(20, 400, 300, 2), Align::CENTER).data.isNull());
    EXPECT_LE(handed.mostLines, 300u);
}

TEST(DeviceText, ChineseTextFindsAFont) {
    const Bitmap bitmap = render("\xe8\xb1\xa1\xe6\xa3\x8b", font(24), Align::CENTER);  // two CJK characters
    ASSERT_FALSE(bitmap.data.isNull());
    const Ink ink = inkOf(bitmap);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.right - ink.left, 30);
}

}  // namespace
}  // namespace stage2d
