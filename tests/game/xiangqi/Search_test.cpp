#include "game/xiangqi/Search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include "XiangqiFixtures.h"
#include "game/xiangqi/EngineLock.h"
#include "game/xiangqi/MoveGeneration.h"
#include "game/xiangqi/OpeningBook.h"

namespace stage2d::xiangqi {
namespace {

using namespace testing;

class XiangqiSearch : public ::testing::Test {
protected:
    void SetUp() override { clearBook(); }

    // Searches `p` as the script class does and returns the move.
    static Move search(const XiangqiPosition& p, int maxDepth, double timeLimitMs = 1e9) {
        std::lock_guard<std::recursive_mutex> guard(engineLock());
        searchState().position = p;
        searchBest(maxDepth, timeLimitMs);
        return searchState().bestMove;
    }
};

TEST(XiangqiLevelLimits, TableOfLevels) {
    struct Case {
        int level;
        int maxDepth;
        int timeLimitMs;
    };
    const Case cases[] = {{-1, 0, 0},    {-100, 0, 0},   {0, 1, 1},       {1, 1, 2},        {4, 5, 30},
                          {9, 42, 2185}, {10, 64, 5136}, {11, 97, 12071}, {12, 148, 28367}, {200, INT_MAX, INT_MAX}};
    for (const Case& c : cases) {
        const LevelLimits limits = levelLimits(c.level);
        EXPECT_EQ(limits.maxDepth, c.maxDepth) << "level " << c.level;
        EXPECT_EQ(limits.timeLimitMs, c.timeLimitMs) << "level " << c.level;
    }
}

TEST_F(XiangqiSearch, SingleLegalMoveIsReturnedWithoutSearching) {
    // Black's only move is the pawn on its last rank stepping sideways.
    const XiangqiPosition p = fromFen("3k5/8R/9/9/9/9/9/9/9/p3K4 b");
    EXPECT_EQ(search(p, 148), mv(12, 3, 12, 4));
    EXPECT_EQ(searchState().completedDepth, 0);
    EXPECT_EQ(searchState().nodes, 0u);
}

TEST_F(XiangqiSearch, NoLegalMoveGivesZero) {
    const XiangqiPosition stalemate = fromFen("3k5/8R/9/9/9/9/9/9/9/4K4 b");
    const XiangqiPosition mated = fromFen("2Rk5/8R/9/9/9/9/9/9/9/4K4 b");
    EXPECT_EQ(search(stalemate, 5), 0);
    EXPECT_EQ(search(mated, 5), 0);
    EXPECT_EQ(findComputerMove(mated, 3), 0);
}

TEST_F(XiangqiSearch, MateInOneIsFoundAndEndsTheDeepening) {
    // Either rook mates: to (3,3) along the back rank or to (5,6) on the king's file.
    const XiangqiPosition p = fromFen("3k5/8R/R8/9/9/9/9/9/9/4K4 w");
    const Move move = search(p, 30);
    XiangqiPosition after = p;
    ASSERT_TRUE(after.playMove(move)) << move;
    EXPECT_TRUE(after.inCheck());
    EXPECT_TRUE(hasNoEscape(after)) << "not a mate: " << move;
    // The mate score passes 9800 at the first iteration.
    EXPECT_EQ(searchState().completedDepth, 1);
}

TEST_F(XiangqiSearch, DeepeningRunsToMaxDepthOrTheTimeLimit) {
    const XiangqiPosition p = startPosition();
    const Move move = search(p, 3);
    EXPECT_EQ(searchState().completedDepth, 3);
    EXPECT_TRUE(isPseudoLegal(p, move));
    XiangqiPosition q = p;
    EXPECT_TRUE(q.playMove(move));
    // A zero time limit still completes the first iteration.
    search(p, 50, 0);
    EXPECT_EQ(searchState().completedDepth, 1);
    // maxDepth 0: no iteration, the last legal move found.
    EXPECT_NE(search(p, 0), 0);
    EXPECT_EQ(searchState().completedDepth, 0);
}

TEST_F(XiangqiSearch, MaterialWinIsPreferred) {
    // Red's rook can take an undefended Black rook.
    const XiangqiPosition p = fromFen("3k5/9/9/9/r3R4/9/9/9/9/4K4 w");
    EXPECT_EQ(search(p, 4), mv(7, 7, 7, 3));
}

TEST_F(XiangqiSearch, WorksOnAGameWithAlmostFullHistory) {
    XiangqiPosition p = startPosition();
    const Move cycle[] = {mv(12, 4, 10, 5), mv(3, 4, 5, 5), mv(10, 5, 12, 4), mv(5, 5, 3, 4)};
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(p.playMove(cycle[i % 4]));
    const Move move = search(p, 3);
    XiangqiPosition q = p;
    q.moveCount = 1;  // room to check the move
    EXPECT_TRUE(q.playMove(move));
    EXPECT_EQ(searchState().completedDepth, 3);
}

TEST(XiangqiRepetitionScore, ChecksDecideOtherwiseDrawAgainstTheEngine) {
    XiangqiPosition p = startPosition();
    struct Case {
        int distance;
        int status;
        int score;
    };
    const Case cases[] = {
        {2, 1 + 2, 2 - 9900},              // the side to move checked throughout: it loses
        {3, 1 + 4, 9900 - 3},              // the other side did: the side to move wins
        {4, 1, -20},          {5, 1, 20},  // draws count against the engine's side
        {4, 1 + 2 + 4, -20},  {5, 1 + 2 + 4, 20},
    };
    for (const Case& c : cases) {
        p.distance = c.distance;
        EXPECT_EQ(repetitionScore(p, c.status), c.score) << c.distance << "/" << c.status;
    }
}

TEST(XiangqiTranspositionTable, BoundsMateScoresAndPerpetualScores) {
    static SearchState state;  // large: not on the stack
    XiangqiPosition p = startPosition();
    Move move = Move(-1);
    EXPECT_EQ(probeTable(state, p, -100, 100, 1, move), -10000);
    EXPECT_EQ(move, 0);

    struct Case {
        const char* what;
        int kind, value, storeDepth, probeDepth, alpha, beta, expected;
    };
    const Case cases[] = {
        {"exact, deep enough", kExact, 50, 4, 4, -100, 100, 50},
        {"exact, too shallow", kExact, 50, 3, 4, -100, 100, -10000},
        {"lower bound at beta", kLowerBound, 120, 4, 2, -100, 100, 120},
        {"lower bound below beta", kLowerBound, 90, 4, 2, -100, 100, -10000},
        {"upper bound at alpha", kUpperBound, -120, 4, 2, -100, 100, -120},
        {"upper bound above alpha", kUpperBound, -90, 4, 2, -100, 100, -10000},
        {"mate score used whatever the depth", kExact, 9990, 1, 9, -100, 100, 9990},
        {"perpetual-check win never cuts", kExact, 9850, 9, 1, -100, 100, -10000},
        {"perpetual-check loss never cuts", kExact, -9850, 9, 1, -100, 100, -10000},
    };
    for (const Case& c : cases) {
        state.transpositionTable[p.key.index & SearchState::kTableMask] = TranspositionEntry{};
        storeTable(state, p, c.kind, c.value, c.storeDepth, mv(9, 3, 8, 3));
        EXPECT_EQ(probeTable(state, p, c.alpha, c.beta, c.probeDepth, move), c.expected) << c.what;
        EXPECT_EQ(move, mv(9, 3, 8, 3)) << c.what;
    }

    // Mate scores are kept relative to the node: stored at distance 2, read at 5.
    state.transpositionTable[p.key.index & SearchState::kTableMask] = TranspositionEntry{};
    p.distance = 2;
    storeTable(state, p, kExact, 9990, 1, mv(9, 3, 8, 3));
    p.distance = 5;
    EXPECT_EQ(probeTable(state, p, 0, 1, 1, move), 9987);
    // A deeper entry is kept; equal depth is replaced.
    storeTable(state, p, kExact, 10, 0, kNoMove);
    EXPECT_EQ(probeTable(state, p, 0, 1, 1, move), 9987);
    storeTable(state, p, kExact, 10, 1, kNoMove);
    EXPECT_EQ(probeTable(state, p, -100, 100, 1, move), 10);
    // Without a move, a perpetual-check score is not stored at all.
    state.transpositionTable[p.key.index & SearchState::kTableMask] = TranspositionEntry{};
    storeTable(state, p, kExact, 9850, 3, kNoMove);
    EXPECT_EQ(state.transpositionTable[p.key.index & SearchState::kTableMask].lock2, 0u);
}

TEST_F(XiangqiSearch, EngineLockIsHeldForTheSearch) {
    std::unique_lock<std::recursive_mutex> held(engineLock());
    std::atomic<bool> done{false};
    std::thread worker([&] {
        findComputerMove(startPosition(), 1);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    held.unlock();
    worker.join();
    EXPECT_TRUE(done);
}

// Whether another thread holds the engine lock (it is recursive, so this thread
// cannot tell by trying it itself).
bool heldElsewhere() {
    bool acquired = false;
    std::thread probe([&] {
        acquired = engineLock().try_lock();
        if (acquired) engineLock().unlock();
    });
    probe.join();
    return !acquired;
}

TEST_F(XiangqiSearch, AbandonEndsTheRunningSearchAndSparesTheNextOne) {
    EXPECT_FALSE(abandonSearch()) << "no search runs yet";
    // Level 20 would search for hours: only the abandon can end it.
    Move abandonedMove = kNoMove;
    std::thread worker([&] { abandonedMove = findComputerMove(startPosition(), 20); });
    while (!heldElsewhere()) std::this_thread::yield();
    abandonSearch();
    worker.join();
    XiangqiPosition p = startPosition();
    EXPECT_TRUE(isPseudoLegal(p, abandonedMove) && p.playMove(abandonedMove)) << "abandoned with " << abandonedMove;

    // A search asked for after the abandon runs to its depth.
    EXPECT_NE(search(startPosition(), 3), kNoMove);
    EXPECT_EQ(searchState().completedDepth, 3);
}

TEST_F(XiangqiSearch, AbandonReachesASearchWaitingForTheLock) {
    std::unique_lock<std::recursive_mutex> held(engineLock());
    std::atomic<bool> asked{false};
    std::thread worker([&] {
        const SearchTicket ticket = askForSearch();
        asked = true;
        findComputerMove(startPosition(), 20, ticket);
    });
    while (!asked) std::this_thread::yield();
    abandonSearch();
    held.unlock();
    worker.join();  // returns only if the waiting search was stopped
    EXPECT_LT(searchState().completedDepth, levelLimits(20).maxDepth);
}

}  // namespace
}  // namespace stage2d::xiangqi
