/*
 * Picks a move for the shared g_state.position, from the opening book or else by iterative
 * deepening. searchRoot tries the root moves at one depth, searchNode searches below them, and
 * searchCaptures settles the leaves. Scores are from the side to move, so each level negates what
 * the next returns. The recursion works on one position, so each accepted playMove is paired with
 * an unplayMove. The engine lock admits one search at a time, while an abandon request is only a
 * counter and needs no lock.
 */
#include "game/xiangqi/Search.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "foundation/base/NumberConversions.h"
#include "game/xiangqi/EngineLock.h"
#include "game/xiangqi/MoveGeneration.h"
#include "game/xiangqi/MoveOrderer.h"
#include "game/xiangqi/OpeningBook.h"

namespace stage2d::xiangqi {

namespace {

constinit SearchState g_state;

// Requests to abandon the running search, counted so that a request never
// reaches a search asked for after it. g_requestsSeen is the count when the
// running search was asked for, read before it waited for the engine lock, so
// that a request made while it waits stops it too (written under the lock).
std::atomic<uint32_t> g_abandonRequests{0};
uint32_t g_requestsSeen = 0;

// Searches between their start and their end (at most one runs; it is for the abandon's report).
std::atomic<int> g_searching{0};

struct Searching {
    Searching() { g_searching.fetch_add(1); }
    ~Searching() { g_searching.fetch_sub(1); }
};

bool abandoned() { return g_abandonRequests.load(std::memory_order_relaxed) != g_requestsSeen; }

void rememberBestMove(Move move, int depth) {
    int& score = g_state.historyScores[move];
    // Saturates instead of overflowing in very long or very deep searches.
    const long long raised = static_cast<long long>(score) + static_cast<long long>(depth) * depth;
    score = saturateTo<int>(raised);
    Move* killers = g_state.killers[g_state.position.distance];
    if (killers[0] != move) {
        killers[1] = killers[0];
        killers[0] = move;
    }
}

// Sorts moves by capture value, best first; lists are short, so insertion sort.
void sortByMvvLva(const XiangqiPosition& p, MoveList& moves) {
    const int count = moves.size();
    int keys[kMaxMoves];
    for (int i = 0; i < count; ++i) keys[i] = mvvLva(p, moves[i]);
    for (int i = 1; i < count; ++i) {
        const int key = keys[i];
        const Move move = moves[i];
        int j = i;
        for (; j > 0 && keys[j - 1] < key; --j) {
            keys[j] = keys[j - 1];
            moves[j] = moves[j - 1];
        }
        keys[j] = key;
        moves[j] = move;
    }
}

// Plays on from a leaf until no capture is left to try. The evaluation is a lower bound, because
// the side to move may decline the captures; in check it has no such choice, so all moves are
// tried instead.
int searchCaptures(int alpha, int beta) {
    XiangqiPosition& p = g_state.position;
    if (abandoned()) return 0;  // the root throws this iteration away
    if (const int status = p.repetitionStatus(1)) return repetitionScore(p, status);
    if (p.distance == limitDistance) return p.evaluate();

    int best = -mateValue;
    MoveList moves;
    if (p.inCheck()) {
        generateMoves(p, moves, false);
        sortByHistory(g_state, moves);
    } else {
        const int v = p.evaluate();
        if (v > best) {
            if (v >= beta) return v;
            best = v;
            if (v > alpha) alpha = v;
        }
        generateMoves(p, moves, true);
        sortByMvvLva(p, moves);
    }
    for (const Move move : moves) {
        if (!p.playMove(move)) continue;
        ++g_state.nodes;
        const int v = -searchCaptures(-beta, -alpha);
        p.unplayMove();
        if (v > best) {
            if (v >= beta) return v;
            best = v;
            if (v > alpha) alpha = v;
        }
    }
    // An untouched best means no move was playable: a loss, dated by distance so that a nearer
    // mate scores worse for the loser. At distance 3 it is 3 - mateValue, below the 5 - mateValue
    // of a mate two plies later.
    return best == -mateValue ? p.distance - mateValue : best;
}

int searchNode(int alpha, int beta, int depth, bool noNull) {
    XiangqiPosition& p = g_state.position;
    if (abandoned()) return 0;  // the root throws this iteration away
    if (depth <= 0) return searchCaptures(alpha, beta);
    if (const int status = p.repetitionStatus(1)) return repetitionScore(p, status);
    if (p.distance == limitDistance) return p.evaluate();

    Move hashMove = kNoMove;
    int v = probeTable(g_state, p, alpha, beta, depth, hashMove);
    if (v > -mateValue) return v;

    // Passes the turn: if the score still reaches beta at reduced depth, a real move is assumed to
    // reach it too. Not done in check, where passing would leave the king to be taken, with little
    // material, where having to move can hurt, or right after another null move.
    if (!noNull && !p.inCheck() && (p.side == kRed ? p.redValue : p.blackValue) > nullMargin && p.playNullMove()) {
        v = -searchNode(-beta, 1 - beta, depth - nullReduction, true);
        p.unplayNullMove();
        if (v >= beta) return v;
    }

    int kind = kUpperBound;
    int best = -mateValue;
    Move found = kNoMove;
    MoveOrderer orderer;
    orderer.init(g_state, p, hashMove);
    while (const Move move = orderer.nextMove(g_state, p)) {
        if (!p.playMove(move)) continue;
        ++g_state.nodes;
        // After playMove, inCheck asks about the opponent, so a checking move costs no depth.
        // limitDistance bounds such lines.
        const int newDepth = p.inCheck() ? depth : depth - 1;
        if (best == -mateValue) {
            v = -searchNode(-beta, -alpha, newDepth, false);
        } else {
            // Later moves first get a one-point window, which only asks whether they beat alpha.
            // With alpha 20 and beta 50, a result of 35 is searched again for its exact score, 15
            // is dropped and 60 cuts off at once.
            v = -searchNode(-alpha - 1, -alpha, newDepth, false);
            if (v > alpha && v < beta) v = -searchNode(-beta, -alpha, newDepth, false);
        }
        p.unplayMove();
        if (v > best) {
            best = v;
            if (v >= beta) {
                kind = kLowerBound;
                found = move;
                break;
            }
            if (v > alpha) {
                kind = kExact;
                found = move;
                alpha = v;
            }
        }
    }
    if (best == -mateValue) return p.distance - mateValue;

    storeTable(g_state, p, kind, best, depth, found);
    if (found != 0) rememberBestMove(found, depth);
    return best;
}

int searchRoot(int depth) {
    XiangqiPosition& p = g_state.position;
    int best = -mateValue;
    MoveOrderer orderer;
    // The best move of the previous depth goes in as the hash move and is tried first. nextMove
    // hands it out untested, so it must be legal here.
    orderer.init(g_state, p, g_state.bestMove);
    while (const Move move = orderer.nextMove(g_state, p)) {
        if (!p.playMove(move)) continue;
        ++g_state.nodes;
        const int newDepth = p.inCheck() ? depth : depth - 1;
        int v;
        if (best == -mateValue) {
            v = -searchNode(-mateValue, mateValue, newDepth, true);
        } else {
            v = -searchNode(-best - 1, -best, newDepth, false);
            if (v > best) v = -searchNode(-mateValue, -best, newDepth, true);
        }
        p.unplayMove();
        // A score from an abandoned subtree means nothing: keep the best move so far.
        if (abandoned()) return best;
        if (v > best) {
            best = v;
            g_state.bestMove = move;
            // The difference of two masked random numbers centres on zero, so the choice between
            // near-equal moves can vary. The noisy score is the bar for later moves; won and lost
            // scores stay exact.
            if (best > -winValue && best < winValue) {
                const int r1 = std::rand();
                const int r2 = std::rand();
                best += (r1 & noiseMask) - (r2 & noiseMask);
            }
        }
    }
    storeTable(g_state, p, kExact, best, depth, g_state.bestMove);
    rememberBestMove(g_state.bestMove, depth);
    return best;
}

// Milliseconds since `start`, from a clock that never jumps with wall-clock changes.
float elapsedMs(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowMs = static_cast<double>(now.tv_sec) * 1000 + (now.tv_nsec / 1000) / 1000.0;
    const double startMs = static_cast<double>(start.tv_sec) * 1000 + (start.tv_nsec / 1000) / 1000.0;
    return static_cast<float>(nowMs - startMs);
}

}  // namespace

SearchState& searchState() { return g_state; }

LevelLimits levelLimits(int level) {
    if (level < 0) return {0, 0};
    const double depth = std::pow(static_cast<double>(1.517f), level);
    const double time = std::pow(static_cast<double>(2.35f), level);
    // Very high levels cap at the largest int.
    return {saturateToInt32(depth), saturateToInt32(time)};
}

int repetitionScore(const XiangqiPosition& position, int status) {
    const int distance = position.distance;
    // Both bits together cancel out to a draw. At distance 3, status 2 gives 3 - banValue, status
    // 4 gives banValue - 3, and 6 gives 0 and so the draw score, whose sign follows the parity of
    // the distance: to the root's side it is -drawValue at any depth.
    const int v = ((status & 2) ? distance - banValue : 0) + ((status & 4) ? banValue - distance : 0);
    if (v != 0) return v;
    return (distance & 1) ? drawValue : -drawValue;
}

int probeTable(const SearchState& state, const XiangqiPosition& position, int alpha, int beta, int depth,
               Move& hashMove) {
    const TranspositionEntry& entry = state.transpositionTable[position.key.index & SearchState::kTableMask];
    if (entry.lock1 != position.key.lock1 || entry.lock2 != position.key.lock2) {
        hashMove = kNoMove;
        return -mateValue;
    }
    hashMove = Move(entry.move);
    int value = entry.value;
    bool mate = false;
    if (value > winValue) {
        // Perpetual-check scores depend on the path: never reused.
        if (value < banValue) return -mateValue;
        // Wins and losses are stored counted from the node, because a position can be reached at
        // different distances. A mate at distance 7 seen from a node at distance 4 scores
        // mateValue - 7 and is stored as mateValue - 3; read back at distance 6 it becomes
        // mateValue - 9.
        value -= position.distance;
        mate = true;
    } else if (value < -winValue) {
        if (value > -banValue) return -mateValue;
        value += position.distance;
        mate = true;
    }
    if (entry.depth >= depth || mate) {
        switch (entry.kind) {
            case kLowerBound:
                return value >= beta ? value : -mateValue;
            case kUpperBound:
                return value <= alpha ? value : -mateValue;
            case kExact:
                return value;
            default:
                break;
        }
    }
    return -mateValue;
}

void storeTable(SearchState& state, const XiangqiPosition& position, int kind, int value, int depth, Move move) {
    TranspositionEntry& entry = state.transpositionTable[position.key.index & SearchState::kTableMask];
    if (entry.depth > depth) return;
    int stored = value;
    if (value > winValue) {
        // probeTable refuses perpetual-check scores, so without a move the entry would be of no
        // use; with one it is stored for the move.
        if (move == 0 && value <= banValue) return;
        stored = value + position.distance;
    } else if (value < -winValue) {
        if (move == 0 && value >= -banValue) return;
        stored = value - position.distance;
    }
    entry.depth = static_cast<uint8_t>(depth > 255 ? 255 : depth);
    entry.kind = static_cast<uint8_t>(kind);
    entry.value = static_cast<int16_t>(stored);
    entry.move = static_cast<uint16_t>(move);
    entry.lock1 = position.key.lock1;
    entry.lock2 = position.key.lock2;
}

static void searchBestSince(uint32_t requestsSeen, int maxDepth, double timeLimitMs) {
    std::lock_guard<std::recursive_mutex> guard(engineLock());
    // Declared after the guard, so the count drops before the lock is released, on the early
    // returns too.
    const Searching searching;
    XiangqiPosition& p = g_state.position;
    g_requestsSeen = requestsSeen;

    std::memset(g_state.historyScores, 0, sizeof g_state.historyScores);
    std::memset(g_state.killers, 0, sizeof g_state.killers);
    std::memset(g_state.transpositionTable, 0, sizeof g_state.transpositionTable);
    g_state.nodes = 0;
    g_state.completedDepth = 0;

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    p.distance = 0;
    p.keepRecentHistory(limitDistance);  // the search plays up to limitDistance plies

    g_state.bestMove = pickBookMove(p);
    if (g_state.bestMove != kNoMove && p.playMove(g_state.bestMove)) {
        const int status = p.repetitionStatus(3);
        p.unplayMove();
        if (status == 0) return;
    }

    MoveList moves;
    generateMoves(p, moves, false);
    int legal = 0;
    for (const Move move : moves) {
        if (!p.playMove(move)) continue;
        p.unplayMove();
        // The last legal move stays as a fallback, so there is an answer even when maxDepth is 0
        // or the search is abandoned before its first score.
        g_state.bestMove = move;
        ++legal;
    }
    // No legal move: none, never a dropped book move.
    if (legal == 0) {
        g_state.bestMove = kNoMove;
        return;
    }
    if (legal == 1 || maxDepth <= 0) return;

    for (int depth = 1; depth <= maxDepth; ++depth) {
        const int v = searchRoot(depth);
        if (abandoned()) break;
        g_state.completedDepth = depth;
        if (v > winValue || v < -winValue) break;
        // Time is looked at only between depths, so a depth once started runs to its end unless
        // abandoned.
        if (elapsedMs(start) > timeLimitMs) break;
    }
}

void searchBest(int maxDepth, double timeLimitMs) { searchBestSince(g_abandonRequests.load(), maxDepth, timeLimitMs); }

bool abandonSearch() {
    // Read before the count goes up, since the request itself may end the search. No lock is
    // taken, so the caller does not wait for the search to finish.
    const bool running = g_searching.load() > 0;
    g_abandonRequests.fetch_add(1);
    return running;
}

SearchTicket askForSearch() { return SearchTicket{g_abandonRequests.load()}; }

Move findComputerMove(const XiangqiPosition& position, int level, SearchTicket ticket) {
    // Held from copying the position to reading bestMove, so no other search can replace either in
    // between. searchBestSince locks it again, which a recursive mutex allows.
    std::lock_guard<std::recursive_mutex> guard(engineLock());
    g_state.position = position;
    g_state.position.distance = 0;
    const LevelLimits limits = levelLimits(level);
    searchBestSince(ticket.requestsSeen, limits.maxDepth, limits.timeLimitMs);
    return g_state.bestMove;
}

}  // namespace stage2d::xiangqi
