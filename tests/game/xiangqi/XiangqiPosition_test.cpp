#include "game/xiangqi/XiangqiPosition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "XiangqiFixtures.h"
#include "game/xiangqi/KeyTables.h"
#include "game/xiangqi/MoveGeneration.h"

namespace stage2d::xiangqi {
namespace {

using namespace testing;

TEST(XiangqiKeyTables, SideKeyAndRebuildMatchTheFixedStream) {
    const KeyTables& tables = keyTables();
    EXPECT_EQ(tables.sideKey.index, 0x418918DEu);
    EXPECT_EQ(tables.sideKey.lock1, 0x3A5D37A3u);
    EXPECT_EQ(tables.sideKey.lock2, 0x671E068Au);

    // Building the tables again gives the very tables in use.
    const KeyTables rebuilt = buildKeyTables();
    EXPECT_EQ(std::memcmp(&rebuilt, &tables, sizeof tables), 0);

    // The stream fills every entry: no two piece/square triples coincide.
    std::set<uint32_t> locks;
    for (const auto& piece : tables.pieces)
        for (const PositionKey& k : piece) locks.insert(k.lock2);
    EXPECT_EQ(locks.size(), 14u * 256u);
}

TEST(XiangqiPosition, StartPositionValuesAndKeyNeedNoBookLoad) {
    // The key tables are constant from start-up: no loadBook is needed first.
    const XiangqiPosition p = startPosition();
    EXPECT_EQ(p.redValue, 888);
    EXPECT_EQ(p.blackValue, 888);
    EXPECT_EQ(p.evaluate(), 3);
    EXPECT_EQ(p.moveCount, 1);
    EXPECT_FALSE(p.inCheck());
    EXPECT_NE(p.key.index, 0u);
    EXPECT_NE(p.key.lock2, 0u);
    const Recomputed r = recompute(p);
    EXPECT_EQ(r.key, p.key);

    // A different position has a different key, so nothing "repeats" by accident.
    XiangqiPosition q = p;
    ASSERT_TRUE(q.playMove(mv(10, 4, 10, 7)));
    EXPECT_NE(q.key.index, p.key.index);
    EXPECT_EQ(q.repetitionStatus(1), 0);
}

TEST(XiangqiPosition, MirrorOfStartIsTheStartItself) {
    const XiangqiPosition p = startPosition();
    XiangqiPosition m;
    p.mirrorPosition(m);
    EXPECT_EQ(std::memcmp(m.board, p.board, sizeof p.board), 0);
    EXPECT_EQ(m.key, p.key);

    // An asymmetric position mirrors to a different key, and mirroring twice
    // (even in place) comes back.
    XiangqiPosition q = p;
    ASSERT_TRUE(q.playMove(mv(10, 4, 10, 7)));
    XiangqiPosition qm;
    q.mirrorPosition(qm);
    EXPECT_NE(qm.key, q.key);
    EXPECT_EQ(qm.board[sq(10, 7)], 8 + kCannon);
    EXPECT_EQ(qm.board[sq(10, 10)], 0);
    EXPECT_EQ(qm.side, kBlack);
    qm.mirrorPosition(qm);
    EXPECT_EQ(qm.key, q.key);
    EXPECT_EQ(std::memcmp(qm.board, q.board, sizeof q.board), 0);
}

TEST(XiangqiPosition, ExposingTheKingsIsRefusedButPseudoLegal) {
    // Kings on one file with a knight as the only screen: every knight move opens it.
    XiangqiPosition p = fromFen("4k4/9/9/9/4N4/9/9/9/9/4K4 w");
    const XiangqiPosition before = p;
    for (Move move : {mv(7, 7, 5, 6), mv(7, 7, 8, 5), mv(7, 7, 9, 8)}) {
        EXPECT_TRUE(isPseudoLegal(p, move)) << move;
        EXPECT_FALSE(p.playMove(move)) << move;
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << move;
    }
    // The king stepping off the file is fine.
    EXPECT_TRUE(p.playMove(mv(12, 7, 12, 6)));
}

TEST(XiangqiPosition, PlayMoveRefusesMovesThatWouldCorruptThePosition) {
    XiangqiPosition p = startPosition();
    const XiangqiPosition before = p;
    const Move refused[] = {
        mv(12, 3, 12, 3),                  // from == to would make the piece vanish
        mv(11, 7, 10, 7),                  // empty from-square
        encodeMove(sq(12, 3), Square(0)),  // off the playing area
        encodeMove(Square(2), sq(9, 3)),   // from off the board
        Move(-1),
        Move(0x10000 + mv(9, 3, 8, 3)),  // not a 16-bit move
    };
    for (Move move : refused) {
        EXPECT_FALSE(p.playMove(move)) << move;
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << move;
    }
}

TEST(XiangqiPosition, FullHistoryRefusesMovesInsteadOfOverrunning) {
    XiangqiPosition p = startPosition();
    // Knights out and back: no capture, so the history only grows.
    const Move cycle[] = {mv(12, 4, 10, 5), mv(3, 4, 5, 5), mv(10, 5, 12, 4), mv(5, 5, 3, 4)};
    int played = 0;
    while (p.playMove(cycle[played % 4])) ++played;
    EXPECT_EQ(played, XiangqiPosition::kHistorySize - 1);
    EXPECT_TRUE(p.historyFull());
    const XiangqiPosition full = p;
    EXPECT_FALSE(p.playNullMove());
    EXPECT_EQ(std::memcmp(&p, &full, sizeof p), 0);
    // Taking a move back makes room again.
    p.unplayMove();
    EXPECT_TRUE(p.playMove(cycle[(played - 1) % 4]));
}

TEST(XiangqiPosition, RandomGamesKeepValuesAndKeyAndUnwindExactly) {
    std::mt19937 rng(12345);
    for (int game = 0; game < 20; ++game) {
        XiangqiPosition p = startPosition();
        const XiangqiPosition start = p;
        int plies = 0;
        for (; plies < 120; ++plies) {
            MoveList moves;
            generateMoves(p, moves, false);
            Move legal[kMaxMoves];
            int n = 0;
            for (const Move move : moves) {
                if (p.playMove(move)) {
                    p.unplayMove();
                    legal[n++] = move;
                }
            }
            ASSERT_EQ(n == 0, hasNoEscape(p));
            if (n == 0) break;
            const bool nullFirst = rng() % 8 == 0 && !p.inCheck();
            if (nullFirst) {
                ASSERT_TRUE(p.playNullMove());
                p.unplayNullMove();
            }
            ASSERT_TRUE(p.playMove(legal[rng() % n]));
            const Recomputed r = recompute(p);
            ASSERT_EQ(r.redValue, p.redValue);
            ASSERT_EQ(r.blackValue, p.blackValue);
            ASSERT_EQ(r.key, p.key);
            ASSERT_EQ(p.inCheck(), p.isKingAttacked());
        }
        for (int i = 0; i < plies; ++i) p.unplayMove();
        ASSERT_EQ(std::memcmp(p.board, start.board, sizeof p.board), 0);
        ASSERT_EQ(p.key, start.key);
        ASSERT_EQ(p.redValue, start.redValue);
        ASSERT_EQ(p.distance, 0);
        ASSERT_EQ(p.moveCount, 1);
    }
}

// Red rook checks from one file and then the next while the Black king steps
// between them: a cycle of four plies in which only Red gives check.
class RepetitionCycle : public ::testing::Test {
protected:
    XiangqiPosition p = fromFen("4k4/9/R8/9/9/9/9/9/9/5K3 w");
    const Move cycle[4] = {mv(5, 3, 5, 7), mv(3, 7, 3, 6), mv(5, 7, 5, 6), mv(3, 6, 3, 7)};
};

TEST_F(RepetitionCycle, OneSidedChecksGiveTheCheckingSidesBit) {
    // Moves: R check, k, R check, k, R check (back to after ply 1), k (back to after ply 2).
    const Move sequence[] = {cycle[0], cycle[1], cycle[2], cycle[3], mv(5, 6, 5, 7), cycle[1]};
    struct Case {
        int plies;
        int times;
        int status;
    };
    const Case cases[] = {
        {4, 1, 0},      // nothing repeats yet
        {5, 1, 1 + 4},  // Black to move; the other side (Red) checked every time
        {5, 2, 0},      // only one earlier occurrence
        {6, 1, 1 + 2},  // Red to move; the side to move checked every time
    };
    for (const Case& c : cases) {
        XiangqiPosition q = p;
        for (int i = 0; i < c.plies; ++i) ASSERT_TRUE(q.playMove(sequence[i])) << i;
        EXPECT_EQ(q.repetitionStatus(c.times), c.status) << c.plies << " plies, times " << c.times;
    }
}

TEST(XiangqiRepetition, CapturesNullMovesAndTheBaseEndTheLookBack) {
    // A crafted history whose own-move record would match the current key.
    XiangqiPosition p = startPosition();
    p.moveCount = 5;
    for (int i = 1; i < 5; ++i) p.history[i] = MoveRecord{static_cast<uint16_t>(mv(12, 4, 10, 5)), 0, 0, 0};
    p.history[3].keyBefore = p.key.index;  // two plies back: a move of the side to move
    EXPECT_EQ(p.repetitionStatus(1), 1);

    struct Case {
        const char* what;
        int entry;
        MoveRecord record;
    };
    const Case enders[] = {
        {"capture at the matching entry", 3, {static_cast<uint16_t>(mv(12, 4, 10, 5)), 14, 1, p.key.index}},
        {"capture after it", 4, {static_cast<uint16_t>(mv(12, 4, 10, 5)), 22, 0, 0}},
        {"null move after it", 4, {0, 0, 0, 0}},
    };
    for (const Case& c : enders) {
        XiangqiPosition q = p;
        q.history[c.entry] = c.record;
        EXPECT_EQ(q.repetitionStatus(1), 0) << c.what;
    }
}

}  // namespace
}  // namespace stage2d::xiangqi
