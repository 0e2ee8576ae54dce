/*
 * Checks that makeStreamSafe breaks up long runs of combining marks by putting U+034F before the
 * mark that would be the thirty-first in a row. Table cases compare exact output, and one long
 * text is checked by taking the joiners out again and counting them. When a cut is needed the
 * function returns true and fills its output; otherwise it returns false and leaves the output
 * alone, which a sentinel string shows.
 */
#include "platform/desktop/StreamSafeText.h"

#include <gtest/gtest.h>

#include <string>

#include "support/JoinedText.h"
#include "support/NonStarterRuns.h"

namespace stage2d {
namespace {

using test::joined;

const std::string kAcute = "\xcc\x81";                           // U+0301, class 230
const std::string kDotBelow = "\xcc\xa3";                        // U+0323, class 220
const std::string kJoiner = "\xcd\x8f";                          // U+034F
const std::string kDialytikaTonos = "\xcd\x84";                  // U+0344: two marks in its decomposition
const std::string kEWithCircumflexAndDotBelow = "\xe1\xbb\x87";  // U+1EC7: a letter and two marks
const std::string kNonJoiner = "\xe2\x80\x8c";                   // U+200C: joins a grapheme, class 0

std::string times(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

// Both marks take two bytes, so mark n starts at byte 2 * n and marks(31).substr(60) is the
// thirty-first mark alone.
std::string marks(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += i % 2 ? kDotBelow : kAcute;
    return text;
}

TEST(StreamSafeText, AJoinerGoesBeforeTheNonStarterPastThirty) {
    // U+1EC7 brings two marks of its own, so 28 more fill the thirty; fifteen U+0344 at two marks
    // each fill it as well.
    const struct {
        const char* what;
        std::string text;
        std::string safe;  // empty when the text is left as it is
    } cases[] = {
        {"letters", "plain text, \xc3\xa9t\xc3\xa9", ""},
        {"thirty marks", joined({"a", marks(30)}), ""},
        {"thirty-one marks", joined({"a", marks(31)}), joined({"a", marks(30), kJoiner, marks(31).substr(60)})},
        {"a starter begins a new run", joined({"a", marks(20), "b", marks(20)}), ""},
        {"a precomposed letter's marks count", joined({kEWithCircumflexAndDotBelow, marks(29)}),
         joined({kEWithCircumflexAndDotBelow, marks(28), kJoiner, marks(29).substr(56)})},
        {"a mark that decomposes to two", joined({"a", times(kDialytikaTonos, 16)}),
         joined({"a", times(kDialytikaTonos, 15), kJoiner, kDialytikaTonos})},
        {"joiners of class 0 are not non-starters", joined({"a", times(kNonJoiner, 100)}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string safe = "untouched";
        EXPECT_EQ(makeStreamSafe(c.text, safe), !c.safe.empty());
        EXPECT_EQ(safe, c.safe.empty() ? "untouched" : c.safe);
    }
}

// However long the run, every mark is kept and none passes thirty in a row.
TEST(StreamSafeText, ALongRunIsCutEveryThirtyAndKeepsEveryMark) {
    const std::string text = joined({"x", marks(10000), "y", marks(45)});
    std::string safe;
    ASSERT_TRUE(makeStreamSafe(text, safe));
    EXPECT_EQ(test::longestRunOfNonStarters(safe), kMaxNonStartersInARow);
    std::string withoutJoiners;
    std::size_t joiners = 0;
    // Neither the letters nor the marks contain the byte 0xCD, so stepping one byte at a time
    // cannot find a joiner in the middle of a character.
    for (std::size_t at = 0; at < safe.size();) {
        if (safe.compare(at, kJoiner.size(), kJoiner) == 0) {
            ++joiners;
            at += kJoiner.size();
        } else {
            withoutJoiners += safe[at++];
        }
    }
    EXPECT_EQ(withoutJoiners, text);
    // A run of n marks needs (n - 1) / 30 joiners, as exactly thirty need none: 333 for the first
    // run and 1 for the second.
    EXPECT_EQ(joiners, std::size_t{(10000 - 1) / 30 + (45 - 1) / 30});
}

}  // namespace
}  // namespace stage2d
