/*
 * Tests move generation from several sides: known node counts, hand-made positions for single
 * pieces, and random games. Generated moves are gathered into sets and compared with the separate
 * single-move test, with an attack test built from the generator itself, and with the moves that
 * can really be played. Generated moves may still leave the own king in check; such moves are
 * refused only when they are played.
 */
#include "game/xiangqi/MoveGeneration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "XiangqiFixtures.h"
#include "game/xiangqi/Perft.h"

namespace stage2d::xiangqi {
namespace {

using namespace testing;

// A set ignores order and drops duplicates, so comparisons show which moves were generated, not
// how often.
std::set<Move> generated(const XiangqiPosition& p, bool capturesOnly) {
    MoveList moves;
    generateMoves(p, moves, capturesOnly);
    return std::set<Move>(moves.begin(), moves.end());
}

std::set<Square> targetsOf(const XiangqiPosition& p, Square from) {
    std::set<Square> out;
    for (Move move : generated(p, false))
        if (moveFrom(move) == from) out.insert(moveTo(move));
    return out;
}

TEST(XiangqiPerft, StartPositionToDepthFour) {
    const uint64_t expected[] = {1, 44, 1920, 79666, 3290240};
    XiangqiPosition p = startPosition();
    // The same p passes through all depths, so perft must take back the moves it plays. The move
    // count and key checked afterwards confirm that it did.
    for (int depth = 0; depth <= 4; ++depth) EXPECT_EQ(perft(p, depth), expected[depth]) << "depth " << depth;
    EXPECT_EQ(p.moveCount, 1);
    EXPECT_EQ(p.key, startPosition().key);
}

TEST(XiangqiMoveGeneration, StartPositionCountsForBothSides) {
    XiangqiPosition red = startPosition();
    XiangqiPosition black = fromFen("rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b");
    EXPECT_EQ(generated(red, false).size(), 44u);
    EXPECT_EQ(generated(black, false).size(), 44u);
    // Each cannon takes the knight behind the opposing cannon.
    EXPECT_EQ(generated(red, true), (std::set<Move>{mv(10, 4, 3, 4), mv(10, 10, 3, 10)}));
    // Mirror image of Red's captures: Black's cannon on row 5 jumps Red's cannon on row 10 and
    // lands on the knight on row 12.
    EXPECT_EQ(generated(black, true), (std::set<Move>{mv(5, 4, 12, 4), mv(5, 10, 12, 10)}));
}

TEST(XiangqiMoveGeneration, PieceMovesOnSmallBoards) {
    // Squares are given as row and column, both starting at 3: the first FEN rank is row 3 and its
    // first file column 3. The board thus covers rows 3 to 12 and columns 3 to 11, and the knight
    // in the eighth rank of the first case stands on (10, 7).
    struct Case {
        const char* what;
        const char* fen;
        Square from;
        std::set<Square> targets;
    };
    // In the knight case the pawn on (9, 7) blocks both jumps to row 8. The first bishop stands on
    // (8, 5), on the river bank: the squares on row 6 are across the river, and the pawn on (9, 6)
    // fills the eye towards (10, 7), so only (10, 3) is left.
    const Case cases[] = {
        {"knight, leg towards row 8 blocked",
         "4k4/9/9/9/9/9/4P4/4N4/9/4K4 w",
         sq(10, 7),
         {sq(9, 5), sq(11, 5), sq(9, 9), sq(11, 9), sq(12, 6), sq(12, 8)}},
        {"cannon: quiet up to the screen, one capture beyond it",
         "4k4/9/4r4/9/4p4/9/4C4/9/9/3K5 w",
         sq(9, 7),
         {sq(8, 7), sq(5, 7), sq(10, 7), sq(11, 7), sq(12, 7), sq(9, 3), sq(9, 4), sq(9, 5), sq(9, 6), sq(9, 8),
          sq(9, 9), sq(9, 10), sq(9, 11)}},
        {"pawn before the river: forward only", "4k4/9/9/9/9/9/4P4/9/9/4K4 w", sq(9, 7), {sq(8, 7)}},
        {"pawn across the river: forward and sideways",
         "4k4/9/9/4P4/9/9/9/9/9/4K4 w",
         sq(6, 7),
         {sq(5, 7), sq(6, 6), sq(6, 8)}},
        {"pawn on the last rank: sideways only", "P3k4/9/9/9/9/9/9/9/9/3K5 w", sq(3, 3), {sq(3, 4)}},
        {"bishop: not across the river, not over a blocked eye",
         "4k4/9/9/9/9/2B6/3P5/9/9/3K5 w",
         sq(8, 5),
         {sq(10, 3)}},
        {"bishop off its points never jumps off the board",
         "3k5/9/9/9/9/9/9/9/2B6/4K4 w",
         sq(11, 5),
         {sq(9, 3), sq(9, 7)}},
        {"advisor stays in the palace", "4k4/9/9/9/9/9/9/9/4A4/3K5 w", sq(11, 7), {sq(10, 6), sq(10, 8), sq(12, 8)}},
    };
    for (const Case& c : cases) {
        const XiangqiPosition p = fromFen(c.fen);
        EXPECT_EQ(targetsOf(p, c.from), c.targets) << c.what;
        // The single-move test must accept what the generator produced, as the two decide by
        // separate calls.
        for (Square to : c.targets) EXPECT_TRUE(isPseudoLegal(p, encodeMove(c.from, to))) << c.what;
    }
}

TEST(XiangqiMoveGeneration, CannonCaptureIsFoundWithCapturesOnly) {
    const XiangqiPosition p = fromFen("4k4/9/4r4/9/4p4/9/4C4/9/9/3K5 w");
    // Over the pawn on (7,7) to the rook on (5,7); the pawn itself is not capturable.
    EXPECT_EQ(generated(p, true), (std::set<Move>{mv(9, 7, 5, 7)}));
    EXPECT_TRUE(isPseudoLegal(p, mv(9, 7, 5, 7)));
    EXPECT_FALSE(isPseudoLegal(p, mv(9, 7, 7, 7)));  // a cannon never takes without a screen
    EXPECT_FALSE(isPseudoLegal(p, mv(9, 7, 6, 7)));  // quiet move beyond the screen
    EXPECT_EQ(mvvLva(p, mv(9, 7, 5, 7)), 8 * 4 - 3);
}

TEST(XiangqiMoveGeneration, PseudoLegalRefusesOutOfRangeAndOffBoardMoves) {
    const XiangqiPosition p = startPosition();
    EXPECT_TRUE(isPseudoLegal(p, mv(9, 3, 8, 3)));
    // Values scripts could hand in, as well as moves the rules refuse.
    const Move refused[] = {Move(-1),
                            Move(0x10000 + mv(9, 3, 8, 3)),
                            encodeMove(sq(9, 3), sq(9, 2)),
                            encodeMove(sq(12, 3), sq(13, 3)),
                            encodeMove(sq(9, 3), Square(0)),
                            mv(3, 3, 4, 3) /* Black's rook, Red to move */,
                            mv(12, 3, 12, 4) /* onto an own piece */};
    for (Move move : refused) EXPECT_FALSE(isPseudoLegal(p, move)) << move;
}

// Attack test against an independent one: the king is attacked exactly when some
// generated opponent move lands on it, or the kings face each other.
bool attackedByGeneration(const XiangqiPosition& p) {
    const Square king = p.kingSquare(p.side);
    const Square other = p.kingSquare(opponent(p.side));
    // Facing kings are tested separately because no generated move stands for that attack. Rows
    // are 16 squares apart, so the walk goes along the column from one king until it meets a
    // piece; reaching the other king means that nothing stands between them.
    if (sameColumn(king, other)) {
        const int step = other > king ? 16 : -16;
        Square s = king + step;
        while (s != other && p.board[s] == 0) s += step;
        if (s == other) return true;
    }
    // Moves are generated for the side to move, so a copy with the side switched supplies the
    // opponent's. Captures are enough, since the king's square is occupied.
    XiangqiPosition q = p;
    q.switchSide();
    for (Move move : generated(q, true))
        if (moveTo(move) == king) return true;
    return false;
}

TEST(XiangqiMoveGeneration, AgreesWithPseudoLegalityAndAttacksInRandomGames) {
    // The fixed seed makes the games repeatable, so a failing ply can be reached again.
    std::mt19937 rng(2024);
    int positions = 0;
    for (int game = 0; game < 12; ++game) {
        XiangqiPosition p = startPosition();
        for (int ply = 0; ply < 150; ++ply) {
            ++positions;
            const std::set<Move> all = generated(p, false);
            // Every move the rules allow is generated, and nothing else.
            for (Square from = Square(0); from < kBoardSize; ++from) {
                if ((p.board[from] & sideTag(p.side)) == 0) continue;
                // The inner loop runs over the whole array, including squares off the board, so a
                // move leaving the board must be refused by both sides of the comparison.
                for (Square to = Square(0); to < kBoardSize; ++to) {
                    const Move move = encodeMove(from, to);
                    ASSERT_EQ(isPseudoLegal(p, move), all.count(move) == 1) << "move " << move << " ply " << ply;
                }
            }
            for (Move move : generated(p, true)) ASSERT_TRUE(all.count(move) && p.board[moveTo(move)] != 0);
            ASSERT_EQ(p.isKingAttacked(), attackedByGeneration(p)) << "ply " << ply;

            std::vector<Move> legal;
            for (Move move : all) {
                // A move that leaves the own king attacked makes playMove return false. Only a
                // successful move is taken back, so a refused one must already have left p as it
                // was.
                if (p.playMove(move)) {
                    p.unplayMove();
                    legal.push_back(move);
                }
            }
            ASSERT_EQ(legal.empty(), hasNoEscape(p));
            // Leaving here also keeps the random pick below from taking a remainder by zero.
            if (legal.empty()) break;
            ASSERT_TRUE(p.playMove(legal[rng() % legal.size()]));
        }
    }
    // Guards against games that end so early that little was tested; the loops allow at most 12 *
    // 150 = 1800 positions.
    EXPECT_GT(positions, 500);
}

TEST(XiangqiMoveGeneration, NoEscapeWithoutCheckIsStillLost) {
    // Black king boxed in by the rook's rank and the facing Red king; not in check.
    const XiangqiPosition stalemate = fromFen("3k5/8R/9/9/9/9/9/9/9/4K4 b");
    // The Black king is on (3, 6). The rook on (4, 11) covers row 4, (3, 7) would face the Red
    // king on (12, 7) along an empty column, and (3, 5) lies outside the palace.
    EXPECT_FALSE(stalemate.isKingAttacked());
    EXPECT_TRUE(hasNoEscape(stalemate));
    // A pawn with one move gives an escape.
    EXPECT_FALSE(hasNoEscape(fromFen("3k5/8R/9/9/9/9/9/9/9/p3K4 b")));
}

}  // namespace
}  // namespace stage2d::xiangqi
