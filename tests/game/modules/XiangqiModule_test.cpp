#include "game/modules/XiangqiModule.h"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/modules/GameScript.h"
#include "game/xiangqi/EngineLock.h"
#include "game/xiangqi/MoveGeneration.h"

namespace stage2d {
namespace {

using test::GameScript;
using test::Results;
using xiangqi::XiangqiPosition;

constexpr int move(int fromRow, int fromColumn, int toRow, int toColumn) {
    return xiangqi::encodeMove(xiangqi::squareAt(fromRow, fromColumn), xiangqi::squareAt(toRow, toColumn));
}

// `plies` moves from `fen` that capture nothing, give no check, never reach a
// position seen before and leave the other side a move: a game that only the
// move limit can end.
std::vector<int> quietGame(const char* fen, int plies) {
    XiangqiPosition position;
    std::string error;
    EXPECT_TRUE(xiangqi::readFen(fen, position, error)) << error;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen{
        {position.key.index, position.key.lock1, position.key.lock2}};
    std::vector<int> game;
    while (static_cast<int>(game.size()) < plies) {
        xiangqi::MoveList moves;
        xiangqi::generateMoves(position, moves, false);
        bool found = false;
        for (int i = 0; i < moves.size() && !found; ++i) {
            const xiangqi::Move m = moves[i];
            if (position.board[xiangqi::moveTo(m)] != 0 || !position.playMove(m)) continue;
            const auto key = std::make_tuple(position.key.index, position.key.lock1, position.key.lock2);
            if (!position.inCheck() && !xiangqi::hasNoEscape(position) && seen.insert(key).second) {
                game.push_back(m);
                found = true;
                position.resetHistory();  // keeps the walk's own history from filling up
            } else {
                position.unplayMove();
            }
        }
        if (!found) {
            ADD_FAILURE() << "no quiet move after " << game.size() << " plies";
            break;
        }
    }
    return game;
}

// 99 ordinary moves, then the draw under the move limit.
std::vector<std::string> drawOnHundredthPly() {
    std::vector<std::string> statuses(99, "1");
    statuses.push_back("11");
    return statuses;
}

// Plays `game` on the global position `p` and returns each makeMove status.
std::vector<std::string> play(GameScript& script, const std::vector<int>& game) {
    std::vector<std::string> statuses;
    for (const int m : game) {
        const Results r =
            script.run("local ok, status = p:makeMove(" + std::to_string(m) + ") return ok and status or 'refused'");
        statuses.push_back(r.empty() ? "?" : r[0]);
    }
    return statuses;
}

TEST(XiangqiModuleTest, NewPositionsAndTheirPieces) {
    GameScript script;
    // Raised with luaL_error, so the caller's position comes first.
    EXPECT_EQ(script.errorOf("Xiangqi.new(1)"), "Illegal param num for Xiangqi.new, required 0, provided 1");
    EXPECT_EQ(script.run(R"(
        local pieces = Xiangqi.new():getPieces()
        local count, reds, blacks = 0, 0, 0
        for square, code in pairs(pieces) do
            count = count + 1
            if code >= 8 and code <= 14 then reds = reds + 1 end
            if code >= 16 and code <= 22 then blacks = blacks + 1 end
            assert(square >= 51 and square <= 203)
        end
        return count, reds, blacks, pieces[199], pieces[55], math.type(pieces[199])
    )"),
              (Results{"32", "16", "16", "8", "16", "integer"}));
    EXPECT_EQ(script.run("return package.loaded.Xiangqi == Xiangqi, "
                         "getmetatable(Xiangqi.new()) == debug.getregistry().XiangqiMetatable"),
              (Results{"true", "true"}));
}

TEST(XiangqiModuleTest, ArgumentCountsAndTypesRaise) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"Xiangqi.loadBook(1)", "Illegal param num for Xiangqi.loadBook, required 0, provided 1"},
        {"p.getLight()", "Illegal param num for Xiangqi.getLight, required 1, provided 0"},
        {"p:getPieces(1)", "Illegal param num for Xiangqi.getPieces, required 1, provided 2"},
        {"p:isLegalMove()", "Illegal param num for Xiangqi.isLegalMove, required 2, provided 1"},
        {"p:makeMove(1, 2)", "Illegal param num for Xiangqi.makeMove, required 2, provided 3"},
        {"p:getOneMove()", "Illegal param num for Xiangqi.getOneMove, required 2, provided 1"},
        {"p.getLight({})", "bad argument #1 to 'getLight' (XiangqiMetatable expected, got table)"},
        {"p:makeMove('x')", "bad argument #1 to 'makeMove' (number expected, got string)"},
    };
    for (const Case& c : cases) EXPECT_EQ(script.errorOf(c.code), c.error) << c.code;
}

TEST(XiangqiModuleTest, EngineLockIsFreeAfterAFailedCall) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    for (const char* code : {"p:getOneMove()", "p:getOneMove('deep')", "Xiangqi.loadBook(true)"}) {
        EXPECT_NE(script.errorOf(code), "") << code;
        // The lock is recursive, so only another thread can tell whether it is held.
        bool acquired = false;
        std::thread other([&] {
            acquired = xiangqi::engineLock().try_lock();
            if (acquired) xiangqi::engineLock().unlock();
        });
        other.join();
        EXPECT_TRUE(acquired) << "engine lock left held by " << code;
    }
}

TEST(XiangqiModuleTest, ClosingTheStateEndsAWorkerSearch) {
    // Whether another thread holds the engine lock (a recursive lock tells only other threads).
    const auto lockHeld = [] {
        bool acquired = false;
        std::thread probe([&] {
            acquired = xiangqi::engineLock().try_lock();
            if (acquired) xiangqi::engineLock().unlock();
        });
        probe.join();
        return !acquired;
    };
    GameScript script;
    // Level 20 would search for hours, and closing the state waits for its processes.
    script.run(
        "p = Xiangqi.new() luaproc.newchannel('answer') "
        "luaproc.newproc(string.format('luaproc.send(\"answer\", exeOneMove(%d, 20))', p:getLight()))");
    // The bound only ends a failing test (a worker that never starts its search).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!lockHeld() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(lockHeld()) << "the worker's search never started";
    script.close();  // returns only once the search has been abandoned
    EXPECT_FALSE(lockHeld());
}

TEST(XiangqiModuleTest, MakeMoveRefusesWhatTheSideToMoveCannotPlay) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    const int redKnightOut = move(12, 4, 10, 5);
    const std::string refusals[] = {
        std::to_string(move(7, 7, 6, 7)),    // empty from-square
        std::to_string(move(3, 4, 5, 5)),    // Black's knight while Red is to move
        std::to_string(move(12, 3, 8, 3)),   // the rook jumping over its own pawn
        std::to_string(move(12, 4, 11, 4)),  // not a knight's move
        "-1",
        "65536",
        std::to_string(redKnightOut + 65536),
    };
    for (const std::string& m : refusals) {
        EXPECT_EQ(script.run("local before = p:getPieces() "
                             "local r = table.pack(p:makeMove(" +
                             m +
                             ")) "
                             "local after = p:getPieces() "
                             "for k, v in pairs(before) do assert(after[k] == v) end "
                             "return r.n, r[1], p:isLegalMove(" +
                             m + ")"),
                  (Results{"1", "false", "false"}))
            << m;
    }
    // The position was left as it was: Red is still to move.
    EXPECT_EQ(script.run("return p:isLegalMove(" + std::to_string(redKnightOut) + "), p:makeMove(" +
                         std::to_string(redKnightOut) + ")"),
              (Results{"true", "true", "1"}));
}

TEST(XiangqiModuleTest, ExposingTheOwnKingIsLegalToAskButRefusedToPlay) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    // The Red cannon between the kings' files is the only screen: moving it away
    // leaves the kings facing each other.
    script.setPosition("p", "4k4/9/9/9/9/4C4/9/9/9/4K4 w - - 0 1");
    const std::string away = std::to_string(move(8, 7, 8, 3));
    EXPECT_EQ(script.run("return p:isLegalMove(" + away + "), p:makeMove(" + away + ")"), (Results{"true", "false"}));
}

TEST(XiangqiModuleTest, StatusCodesOfCapturesChecksAndMate) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    struct Case {
        const char* fen;
        int move;
        Results expected;
    } cases[] = {
        // Rook takes a pawn, no check.
        {"4k4/9/9/p8/9/9/9/9/9/R2K5 w - - 0 1", move(12, 3, 6, 3), {"true", "2"}},
        // Rook checks along the back rank.
        {"4k4/9/9/9/9/9/9/9/9/R2K5 w - - 0 1", move(12, 3, 3, 3), {"true", "3"}},
        // Rook takes the pawn in front of the king and checks.
        {"4k4/9/9/4p4/9/4R4/9/9/9/3K5 w - - 0 1", move(8, 7, 6, 7), {"true", "3"}},
        // Two rooks: the second closes the back rank, mate.
        {"4k4/8R/9/9/9/9/9/9/9/R2K5 w - - 0 1", move(12, 3, 3, 3), {"true", "4"}},
    };
    for (const Case& c : cases) {
        script.setPosition("p", c.fen);
        EXPECT_EQ(script.run("return p:makeMove(" + std::to_string(c.move) + ")"), c.expected) << c.fen;
    }
}

TEST(XiangqiModuleTest, RepetitionsEndTheGameByWhoChecked) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    // Knights out and back: nobody checks, the fourth occurrence is a draw.
    const std::vector<int> knights = {move(12, 4, 10, 5), move(3, 4, 5, 5), move(10, 5, 12, 4), move(5, 5, 3, 4)};
    // A Red rook checks on rank 3 and rank 4 in turn while the Black king steps.
    const std::vector<int> redChecks = {move(4, 3, 3, 3), move(3, 7, 4, 7), move(3, 3, 4, 3), move(4, 7, 3, 7)};
    const std::vector<int> blackEscapes = {redChecks[1], redChecks[2], redChecks[3], redChecks[0]};
    struct Case {
        const char* fen;
        std::vector<int> cycle;
        const char* fourth;
        const char* ordinary;
    } cases[] = {
        {xiangqi::kStartFen, knights, "10", "1"},
        // Completed by Black: Red, now to move, gave every check and loses.
        {"4k4/R8/9/9/9/9/9/9/9/3K5 w - - 0 1", redChecks, "5", nullptr},
        // Completed by Red, the checking side itself.
        {"R3k4/9/9/9/9/9/9/9/9/3K5 b - - 0 1", blackEscapes, "8", nullptr},
    };
    for (const Case& c : cases) {
        script.setPosition("p", c.fen);
        std::vector<int> game;
        for (int round = 0; round < 3; ++round) game.insert(game.end(), c.cycle.begin(), c.cycle.end());
        const std::vector<std::string> statuses = play(script, game);
        ASSERT_EQ(statuses.size(), 12u);
        for (int i = 0; i < 11; ++i) {
            EXPECT_TRUE(statuses[i] == "1" || statuses[i] == "3") << c.fen << " ply " << i + 1 << ": " << statuses[i];
            if (c.ordinary != nullptr) {
                EXPECT_EQ(statuses[i], c.ordinary) << c.fen << " ply " << i + 1;
            }
        }
        EXPECT_EQ(statuses[11], c.fourth) << c.fen;
    }
}

TEST(XiangqiModuleTest, GetOneMoveInForcedPositions) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    struct Case {
        const char* fen;
        int expected;
    } cases[] = {
        // In check with one way out.
        {"3k4R/9/9/9/9/9/9/9/9/4K4 b - - 0 1", move(3, 6, 4, 6)},
        // Mated: no move at all.
        {"R3k4/8R/9/9/9/9/9/9/9/3K5 b - - 0 1", 0},
    };
    for (const Case& c : cases) {
        script.setPosition("p", c.fen);
        EXPECT_EQ(script.run("return p:getOneMove(3)"), (Results{std::to_string(c.expected)})) << c.fen;
    }
}

TEST(XiangqiModuleTest, HundredQuietPliesDrawAndACaptureRestartsTheCount) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    EXPECT_EQ(play(script, quietGame(xiangqi::kStartFen, 100)), drawOnHundredthPly());

    // A capture that also gives check restarts the count like any capture: the
    // draw comes on the 100th ply after it, whatever was played before.
    script.setPosition("p", "r3k4/9/9/4p4/9/4R4/9/9/9/3K5 w - - 0 1");
    const std::vector<int> outAndBack = {move(12, 6, 11, 6), move(3, 3, 4, 3), move(11, 6, 12, 6), move(4, 3, 3, 3)};
    std::vector<int> opening = outAndBack;
    opening.insert(opening.end(), outAndBack.begin(), outAndBack.end());
    EXPECT_EQ(play(script, opening), std::vector<std::string>(opening.size(), "1"));
    EXPECT_EQ(script.run("return p:makeMove(" + std::to_string(move(8, 7, 6, 7)) + ")"), (Results{"true", "3"}));
    EXPECT_EQ(play(script, quietGame("r3k4/9/9/4R4/9/9/9/9/9/3K5 b - - 0 1", 100)), drawOnHundredthPly());
}

// A long game without captures outgrows the history the position keeps. Every
// move the engine suggests is one makeMove plays, and isLegalMove agrees with
// makeMove, however long the game goes on.
TEST(XiangqiModuleTest, ALongQuietGameGoesOnPastTheHistorySize) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    const int plies = XiangqiPosition::kHistorySize + 40;
    const std::vector<int> game = quietGame(xiangqi::kStartFen, plies);
    ASSERT_EQ(static_cast<int>(game.size()), plies);
    std::vector<std::string> expected = drawOnHundredthPly();
    expected.resize(game.size(), "11");  // the move limit is reached and stays reached
    std::vector<std::string> statuses;
    for (const int m : game) {
        const std::string text = std::to_string(m);
        const Results r = script.run("local legal = p:isLegalMove(" + text + ") local ok, status = p:makeMove(" + text +
                                     ") return legal, ok, status");
        ASSERT_EQ(r.size(), 3u);
        ASSERT_EQ(r[0] + " " + r[1], "true true") << "after " << statuses.size() << " plies";
        statuses.push_back(r[2]);
    }
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(script.run("local m = p:getOneMove(1) return m ~= 0, p:isLegalMove(m), (p:makeMove(m))"),
              (Results{"true", "true", "true"}));
}

}  // namespace
}  // namespace stage2d
