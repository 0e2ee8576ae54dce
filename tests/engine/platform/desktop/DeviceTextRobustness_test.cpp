// A player's text against the system-font text path: a seeded run of texts
// built from the shapes that cost the most (runs of combining marks, piles
// of every kind of mark, selector and joiner on one letter, thousands of lines, paragraphs wider than the layout's
// range, long words, right-to-left letters, joiners) and then damaged, drawn and measured with random boxes, sizes,
// alignments and overflow modes. It runs under the sanitizers, so a read past a buffer or a leak fails it too.
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/Device.h"
#include "platform/desktop/ShortGraphemes.h"
#include "support/MarkPiles.h"
#include "support/NonStarterRuns.h"
#include "support/SilencedOutput.h"

namespace stage2d {
namespace {

std::string times(std::string_view unit, std::size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// One costly shape, `count` units long.
std::string shapeOf(int which, std::size_t count) {
    switch (which) {
        case 0: {
            std::string text = "a";
            static const char* const marks[] = {"\xcc\x81", "\xcc\xa3", "\xcc\x88", "\xcd\x84"};  // U+0344 is two
            for (std::size_t i = 0; i < count; ++i) text += marks[i % 4];
            return text;
        }
        case 1:
            return times("\xe1\xbb\x87\xcc\x81", count);  // a letter with two marks, and one more
        case 2:
            return times("abc\n", count);
        case 3:
            return times("line\r\n", count / 2) + times("para\xe2\x80\xa9", count / 2);  // U+2029
        case 4:
            return times("words of a long paragraph ", count);
        case 5:
            return std::string(count * 4, 'x');
        case 6:
            return times("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 123\n", count);  // Hebrew, then a letterless line
        case 7:
            return times("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 ", count);
        case 8:
            return times("\xcd\x8f\xe2\x80\x8c", count).insert(0, 1, 'x');  // grapheme joiners and non-joiners
        default: {
            // A pile of one kind on its letter (a mark repeated, alternating,
            // selectors, joiners, vowel signs), a few times over.
            const test::Pile& pile = test::kPiles[count % std::size(test::kPiles)];
            return times(test::piled(pile, count * 4) + " ", 1 + count % 3);
        }
    }
}

// The longest grapheme, in characters other than the grapheme joiners the
// stream-safe form puts between marks.
int longestGrapheme(std::string_view text) {
    const int bytes = static_cast<int>(text.size());
    const glong characters = g_utf8_strlen(text.data(), bytes);
    std::vector<PangoLogAttr> attributes(static_cast<std::size_t>(characters) + 1);
    pango_get_log_attrs(text.data(), bytes, -1, pango_language_get_default(), attributes.data(),
                        static_cast<int>(attributes.size()));
    int longest = 0;
    int length = 0;
    const char* at = text.data();
    for (glong i = 0; i < characters; ++i, at = g_utf8_next_char(at)) {
        if (attributes[static_cast<std::size_t>(i)].is_cursor_position) length = 0;
        if (g_utf8_get_char(at) != 0x034F) ++length;
        longest = std::max(longest, length);
    }
    return longest;
}

// Damage that may leave the text invalid UTF-8: a byte changed, a span
// repeated, a span cut out.
void damage(std::string& text, std::mt19937& random) {
    if (text.empty()) return;
    const std::size_t at = random() % text.size();
    const std::size_t length = std::min<std::size_t>(text.size() - at, 1 + random() % 64);
    switch (random() % 3) {
        case 0:
            text[at] = static_cast<char>(random());
            break;
        case 1:
            text.insert(at, times(text.substr(at, length), 1 + random() % 200));
            break;
        default:
            text.erase(at, length);
            break;
    }
}

// Damaged costly texts: no crash, no leak; what reaches the layout holds no
// more than 30 marks in a row, no grapheme longer than its first character
// and the 32 joining it, and never the thousands of lines whose layout
// grows with their square; a bitmap is exactly its size, the size measuring
// gives. STAGE2D_FUZZ_SEED replays another run.
TEST(DeviceTextRobustness, DamagedCostlyTextsAreDrawnAsMeasuredAndLaidOutInBoundedPieces) {
    const char* seedText = std::getenv("STAGE2D_FUZZ_SEED");
    const uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 20261217u;
    std::mt19937 random(seed);
    int longestRun = 0;
    int longestCluster = 0;
    std::size_t mostLines = 0;
    Device::setTextLayoutObserver([&](std::string_view text) {
        longestRun = std::max(longestRun, test::longestRunOfNonStarters(text));
        longestCluster = std::max(longestCluster, longestGrapheme(text));
        mostLines = std::max<std::size_t>(mostLines, std::count(text.begin(), text.end(), '\n') + 1);
    });
    static const Device::TextAlign aligns[] = {Device::TextAlign::TOP_LEFT, Device::TextAlign::CENTER,
                                               Device::TextAlign::BOTTOM_RIGHT, Device::TextAlign::TOP,
                                               Device::TextAlign::LEFT};
    static const float sides[] = {0.0f, 60.0f, 400.0f, 3000.0f};
    static const int sizes[] = {1, 5, 12, 30};
    const int runs = 48;
    int drawn = 0;
    std::optional<test::SilencedOutput> silence(std::in_place);
    for (int run = 0; run < runs; ++run) {
        std::string text;
        for (int pieces = 1 + random() % 4; pieces > 0; --pieces) text += shapeOf(random() % 10, random() % 1500);
        for (int damages = random() % 4 == 0 ? 1 + random() % 3 : 0; damages > 0; --damages) damage(text, random);
        FontDefinition definition;
        definition._fontName = "sans-serif";
        definition._fontSize = sizes[random() % 4];
        definition._dimensions = Size(sides[random() % 4], sides[random() % 4]);
        definition._overflow = static_cast<int>(random() % 4);
        definition._enableWrap = random() % 4 != 0;
        const Device::TextAlign align = aligns[random() % 5];
        const bool valid = g_utf8_validate(text.c_str(), -1, nullptr);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run));

        int width = -1;
        int height = -1;
        bool premultiplied = false;
        const Data bitmap =
            Device::getTextureDataForText(text.c_str(), definition, align, width, height, premultiplied);
        int measuredW = -1;
        int measuredH = -1;
        const bool measured = Device::measureText(text.c_str(), definition, align, measuredW, measuredH);
        if (!valid) {
            EXPECT_TRUE(bitmap.isNull());
            EXPECT_FALSE(measured);
            EXPECT_EQ(width, -1);
            continue;
        }
        if (bitmap.isNull()) continue;
        ++drawn;
        EXPECT_TRUE(premultiplied);
        EXPECT_EQ(bitmap.getSize(), static_cast<ssize_t>(width) * height * 4);
        ASSERT_TRUE(measured);
        EXPECT_EQ(measuredW, width);
        EXPECT_EQ(measuredH, height);
    }
    silence.reset();
    Device::setTextLayoutObserver(nullptr);
    EXPECT_LE(longestRun, 30);
    EXPECT_LE(longestCluster, 1 + kMostCharactersJoiningAGrapheme);
    EXPECT_LE(mostLines, 1025u);
    EXPECT_GT(drawn, runs / 4);
    std::printf("system-font text fuzz: seed %u, %d texts, %d drawn\n", seed, runs, drawn);
}

}  // namespace
}  // namespace stage2d
