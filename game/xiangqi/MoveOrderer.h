#pragma once

#include "game/xiangqi/MoveGeneration.h"
#include "game/xiangqi/Search.h"

namespace stage2d::xiangqi {

// Hands out the moves of one search node in the order most likely to cut off
// early: the hash move, the two killers of this distance (when still
// pseudo-legal), then every generated move by history score, best first.
struct MoveOrderer {
    int hashMove = 0;
    int killer1 = 0;
    int killer2 = 0;
    int phase = 0;
    int nextIndex = 0;
    int count = 0;
    int moves[kMaxMoves];

    void init(const SearchState& state, const XiangqiPosition& position, int hash);
    // The next move to try, or 0 when exhausted.
    int nextMove(const SearchState& state, const XiangqiPosition& position);
};

// Sorts `moves` by the history scores, highest first.
void sortByHistory(const SearchState& state, int* moves, int count);

}  // namespace stage2d::xiangqi
