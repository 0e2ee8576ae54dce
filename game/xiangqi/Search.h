#pragma once

#include <cstdint>

#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi {

// Scores are from the point of view of the side to move.
constexpr int mateValue = 10000;   // a side with no move at distance d scores d - 10000
constexpr int banValue = 9900;     // base of perpetual-check scores
constexpr int winValue = 9800;     // beyond +/-9800 a score is decisive
constexpr int drawValue = 20;      // repetition draw: -20 at even distance, +20 at odd
constexpr int limitDistance = 64;  // nodes this deep return the static evaluation
constexpr int nullMargin = 400;    // null move only when the mover's value sum exceeds this
constexpr int nullReduction = 3;
constexpr int noiseMask = 7;

// Transposition-table entry kinds.
constexpr int kUpperBound = 1;
constexpr int kLowerBound = 2;
constexpr int kExact = 3;

struct TranspositionEntry {
    uint8_t depth;
    uint8_t kind;
    int16_t value;  // mate scores relative to the node that stored them
    uint16_t move;
    uint32_t lock1;
    uint32_t lock2;
};

// The process-wide search state: one search at a time, under the engine lock.
struct SearchState {
    static constexpr int kTableBits = 20;
    static constexpr uint32_t kTableMask = (1u << kTableBits) - 1;

    Move bestMove = kNoMove;  // result of the last search, kNoMove when there is none
    int historyScores[65536] = {};
    Move killers[limitDistance][2] = {};  // by distance; [0] is the newer
    TranspositionEntry transpositionTable[1u << kTableBits] = {};
    XiangqiPosition position;  // the working position

    // Measurements of the last search (for the benchmark): positions entered and
    // the deepest iteration completed (0 for a book move or a forced move).
    uint64_t nodes = 0;
    int completedDepth = 0;
};

SearchState& searchState();

struct LevelLimits {
    int maxDepth;
    int timeLimitMs;
};

// maxDepth = floor(1.517f ^ level), timeLimitMs = floor(2.35f ^ level), both
// widened to double; capped at INT_MAX for very high levels; 0 and 0 below level 0.
LevelLimits levelLimits(int level);

// Searches the working position: opening book, then a single legal move, then
// iterative deepening until maxDepth, a decisive score or the time limit (tested
// between iterations only). Leaves the result in searchState().bestMove (0 when
// the side to move has no legal move). Takes the engine lock.
void searchBest(int maxDepth, double timeLimitMs);

// Makes the search running now, and any asked for that waits for the engine
// lock, return at its next node with the best move of what it has searched
// (a search asked for later runs in full). Takes
// no lock and may be called from any thread: a program closing down calls it
// so that nobody waits for a deep search whose answer nobody reads. Tells
// whether a search was running.
bool abandonSearch();

// A search being asked for: abandonSearch from this moment on stops it, even
// while it still waits for the engine lock. Take it before the lock.
struct SearchTicket {
    uint32_t requestsSeen;
};
SearchTicket askForSearch();

// The computer's move at `level` in `position`: under the engine lock, copies the
// position into the working position, searches with levelLimits(level) and
// returns the move (0 if none).
Move findComputerMove(const XiangqiPosition& position, int level, SearchTicket ticket = askForSearch());

// Score of a non-zero repetitionStatus at the position's distance: the side whose
// moves were all checks loses (9900 minus distance), otherwise a draw scored
// against the side the engine plays for.
int repetitionScore(const XiangqiPosition& position, int status);

// Transposition-table probe: a usable score or -10000, and the stored move (0 when
// the slot belongs to another position) in `hashMove`.
int probeTable(const SearchState& state, const XiangqiPosition& position, int alpha, int beta, int depth,
               Move& hashMove);
// Stores unless the slot holds a deeper result.
void storeTable(SearchState& state, const XiangqiPosition& position, int kind, int value, int depth, Move move);

}  // namespace stage2d::xiangqi
