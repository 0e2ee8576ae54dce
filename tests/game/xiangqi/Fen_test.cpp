/*
 * Checks that position text is read into the right board, side and hash key, and that malformed
 * text is refused with a fitting reason. Accepted spellings are compared with the fixture's start
 * position. Refused ones start from a filled position, which must come through the failed read
 * unchanged.
 */
#include "game/xiangqi/Fen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "XiangqiFixtures.h"

namespace stage2d::xiangqi {
namespace {

using namespace testing;

TEST(XiangqiFen, StartTextGivesTheStartPosition) {
    const XiangqiPosition expected = startPosition();
    // The variants cover missing counters, other letters for knight and bishop, r as the side to
    // move, and extra blanks. All must give the same board and key.
    const char* texts[] = {
        kStartFen,
        "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w",
        "rheakaehr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RHEAKAEHR r - - 0 1",  // H and E, r for Red
        "  rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR   w  ",
    };
    for (const char* text : texts) {
        XiangqiPosition p;
        std::string error;
        ASSERT_TRUE(readFen(text, p, error)) << text << ": " << error;
        EXPECT_EQ(std::memcmp(p.board, expected.board, sizeof p.board), 0) << text;
        EXPECT_EQ(p.key, expected.key) << text;
        EXPECT_EQ(p.side, kRed);
        EXPECT_EQ(p.moveCount, 1);
        EXPECT_EQ(p.redValue, 888);
    }
    XiangqiPosition black;
    std::string error;
    ASSERT_TRUE(readFen("rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b", black, error));
    EXPECT_EQ(black.side, kBlack);
    // With the same pieces, a change of side alters the key by one XOR with sideKey.
    EXPECT_EQ(black.key.index, expected.key.index ^ keyTables().sideKey.index);
}

TEST(XiangqiFen, MalformedTextIsRefusedWithAReasonAndLeavesThePosition) {
    struct Case {
        const char* text;
        const char* reasonPart;
    };
    // Most entries change one thing in the start text. R8 adds a third Red rook to the two on the
    // back rank, and the lone p in 4p4 makes a sixth Black pawn. RNBA1ABNR still fills nine files
    // but has lost its king. After the side at most four more fields are accepted, so the trailing
    // 7 is one too many.
    const Case cases[] = {
        {"", "board and a side"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR", "board and a side"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR x", "side to move"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9 w", "10 ranks"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR/9 w", "more than 10"},
        {"rnbakabnr/8/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", "9 files"},
        {"rnbakabnrr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", "more than 9"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABN1 w", ""},  // valid: one rook fewer
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNX w", "unknown character"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBA0ABNR w", "unknown character"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBA1ABNR w", "no Red king"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/R8/RNBAKABNR w", "too many Red rooks"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/4p4/P1P1P1P1P/1C5C1/9/RNBAKABNR w", "too many Black pawns"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1 7", "too many fields"},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - x 1", "must be - or a number"},
        {"4k4/9/9/9/9/9/9/9/9/4K4 w", "not to move is in check"},  // kings face each other
    };
    for (const Case& c : cases) {
        XiangqiPosition p = startPosition();
        const XiangqiPosition before = p;
        std::string error;
        const bool ok = readFen(c.text, p, error);
        // An empty reason marks text that must be accepted. p has then been overwritten, so the
        // checks for an unchanged position are skipped.
        if (*c.reasonPart == '\0') {
            EXPECT_TRUE(ok) << c.text << ": " << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // The whole structure is compared, so a read that fails late, for example on the last
        // field, must not have touched p either.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << c.text;
    }
}

}  // namespace
}  // namespace stage2d::xiangqi
