#include "platform/desktop/ShortGraphemes.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "support/JoinedText.h"
#include "support/MarkPiles.h"

namespace stage2d {
namespace {

using test::joined;
using test::kPiles;
using test::Pile;
using test::piled;

std::string times(const std::string& unit, std::size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// The first `count` characters of `text`.
std::string firstCharacters(const std::string& text, int count) {
    const char* const end = g_utf8_offset_to_pointer(text.c_str(), count);
    return text.substr(0, static_cast<std::size_t>(end - text.c_str()));
}

// What a reader is shown of a pile: its base and the first characters on it.
std::string kept(const Pile& pile) {
    return pile.base +
           firstCharacters(times(pile.joining, kMostCharactersJoiningAGrapheme), kMostCharactersJoiningAGrapheme);
}

std::string shortened(const std::string& text) {
    std::string out = "untouched";
    return shortenLongGraphemes(text, out) ? out : text;
}

// Whatever joins the grapheme and however long the run, one base keeps its
// first 32 joining characters and text around the pile is untouched: a pile
// alone, at the start of the text with no base, between words, and piles on
// many bases one after another.
TEST(ShortGraphemes, APileKeepsItsBaseAndFirstJoiningCharactersOnly) {
    for (const Pile& pile : kPiles) {
        for (std::size_t characters : {std::size_t{16} << 10, std::size_t{64} << 10}) {
            SCOPED_TRACE(std::string(pile.what) + ", " + std::to_string(characters));
            const std::string alone = piled(pile, characters);
            EXPECT_EQ(shortened(alone), kept(pile));
            EXPECT_EQ(shortened("word " + alone + " word"), "word " + kept(pile) + " word");
            // With no base, the first joining character heads a grapheme (or,
            // for a joiner, one of its own before the chain): its start stays.
            const std::string headless = alone.substr(pile.base.size());
            const std::string start = shortened(headless);
            EXPECT_EQ(headless.compare(0, start.size(), start), 0);
            EXPECT_GT(g_utf8_strlen(start.c_str(), -1), kMostCharactersJoiningAGrapheme);
            EXPECT_LE(g_utf8_strlen(start.c_str(), -1), 2 * (kMostCharactersJoiningAGrapheme + 1));
            const std::size_t bases = characters / 64;
            EXPECT_EQ(shortened(times(piled(pile, 64) + " ", bases)), times(kept(pile) + " ", bases));
        }
    }
}

// Written text is left as it is, copied nowhere: graphemes of a few
// characters, a pile of exactly the limit, and long runs of letters outside
// ASCII that are graphemes of their own.
TEST(ShortGraphemes, WrittenTextIsLeftAsItIs) {
    const std::string cases[] = {
        joined({"plain ASCII, ", std::string(5000, 'x')}),
        "Ti\xe1\xba\xbf"
        "ng Vi\xe1\xbb\x87t, e\xcc\x82\xcc\x81 decomposed",
        "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87",             // Hindi
        "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5",             // Thai
        "\xd7\xa9\xd6\xb8\xd7\x81\xd7\x9c\xd7\x95\xd6\xb9\xd7\x9d",                             // pointed Hebrew
        "\xd8\xa8\xd9\x90\xd8\xb3\xd9\x92\xd9\x85\xd9\x90",                                     // Arabic with vowels
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d"  // a family
        "\xf0\x9f\x91\xa6",
        "\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xb3\xf3\xa0\x81\xa3\xf3\xa0\x81\xb4"
        "\xf3\xa0\x81\xbf",  // a flag of tags
        joined({"a", times("\xcc\x81", kMostCharactersJoiningAGrapheme)}),
        times("\xe4\xb8\xad\xe6\x96\x87", 4000),  // Chinese
        times("\xd0\xbf\xd1\x80\xd0\xb8", 4000),  // Cyrillic
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string out = "untouched";
        EXPECT_FALSE(shortenLongGraphemes(text, out));
        EXPECT_EQ(out, "untouched");
    }
}

}  // namespace
}  // namespace stage2d
