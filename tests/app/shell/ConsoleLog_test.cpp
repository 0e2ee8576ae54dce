// The console's model: which pieces stay whole, which are cut, how many stay.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/ConsoleLog.h"

namespace stage2d {
namespace {

TEST(ConsoleLog, TheFirstThreePiecesStayWholeThenLongOnesAreCut) {
    ConsoleLog log;
    const std::string long5000(5000, 'a');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(log.trace(long5000).appended, long5000);

    struct Case {
        std::size_t length;
        std::size_t shown;
        bool cut;
    };
    // Three whole pieces have gone in by now, so the limit applies to every row. A piece of 4097
    // keeps its first 4092 characters and gains the four of " ...", which makes 4096 again; a
    // piece of exactly 4096 is left alone.
    const Case cases[] = {{5000, 4096, true}, {4096, 4096, false}, {4097, 4096, true}, {12, 12, false}};
    for (const Case& c : cases) {
        const std::string shown = log.trace(std::string(c.length, 'b')).appended;
        EXPECT_EQ(shown.size(), c.shown) << c.length;
        // The size test comes first because size() - 4 would wrap round on a shorter string and
        // make substr throw.
        EXPECT_EQ(shown.size() >= 4 && shown.substr(shown.size() - 4) == " ...", c.cut) << c.length;
        if (c.cut) {
            EXPECT_EQ(shown.substr(0, 4092), std::string(4092, 'b'));
        }
    }
    // Cut pieces count like whole ones: 3 + 4 = 7.
    EXPECT_EQ(log.traceCount(), 7u);
}

TEST(ConsoleLog, CutsCountCharactersNotBytes) {
    ConsoleLog log;
    // These use up the three uncut places, so the wide pieces below meet the limit.
    for (int i = 0; i < 3; ++i) log.trace("x");
    std::string wide;
    for (int i = 0; i < 4096; ++i) wide += "\xE5\xB8\x85";  // one character of three bytes
    EXPECT_EQ(log.trace(wide).appended, wide);              // exactly 4,096 characters: whole
    const std::string cut = log.trace(wide + "\xE5\xB8\x85").appended;
    EXPECT_EQ(ConsoleLog::characterCount(cut), 4096u);
    // The cut falls between characters, after 4092 * 3 = 12276 bytes.
    EXPECT_EQ(cut, wide.substr(0, 4092 * 3) + " ...");
}

TEST(ConsoleLog, The200thPieceDropsTheOldestAndClearStartsTheCountAgain) {
    ConsoleLog log;
    for (int i = 0; i < 199; ++i) EXPECT_EQ(log.trace("line" + std::to_string(i) + "\n").removedCharacters, 0u);
    EXPECT_EQ(log.pieceCount(), 199u);
    const ConsoleLog::Change change = log.trace("last\n");
    EXPECT_EQ(change.removedCharacters, std::string("line0\n").size());
    EXPECT_EQ(log.pieceCount(), 199u);
    // rfind from position 0 can match only at the start, so line1 is now the oldest piece.
    EXPECT_EQ(log.text().rfind("line1\n", 0), 0u);

    log.clear();
    EXPECT_EQ(log.text(), "");
    for (int i = 0; i < 199; ++i) EXPECT_EQ(log.trace("again\n").removedCharacters, 0u);
    EXPECT_EQ(log.trace("more\n").removedCharacters, 6u);
    // clear() empties the text but not this total: 199 + 1 + 199 + 1 = 400.
    EXPECT_EQ(log.traceCount(), 400u);
}

}  // namespace
}  // namespace stage2d
