#pragma once

#include "game/xiangqi/MoveGeneration.h"
#include "game/xiangqi/Search.h"

namespace stage2d::xiangqi {

// Hands out the moves of one search node in the order most likely to cut off
// early: the hash move, the two killers of this distance (when still
// pseudo-legal), then every generated move by history score, best first.
struct MoveOrderer {
    Move hashMove = kNoMove;
    Move killer1 = kNoMove;
    Move killer2 = kNoMove;
    int phase = 0;
    int nextIndex = 0;
    MoveList moves;

    void init(const SearchState& state, const XiangqiPosition& position, Move hash);
    // The next move to try, or kNoMove when exhausted.
    Move nextMove(const SearchState& state, const XiangqiPosition& position);
};

// Sorts `moves` by the history scores, highest first.
void sortByHistory(const SearchState& state, MoveList& moves);

}  // namespace stage2d::xiangqi
