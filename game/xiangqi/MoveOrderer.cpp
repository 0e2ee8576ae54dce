#include "game/xiangqi/MoveOrderer.h"

#include <algorithm>

namespace stage2d::xiangqi {

void sortByHistory(const SearchState& state, int* moves, int count) {
    std::sort(moves, moves + count,
              [&state](int a, int b) { return state.historyScores[a] > state.historyScores[b]; });
}

void MoveOrderer::init(const SearchState& state, const XiangqiPosition& position, int hash) {
    hashMove = hash;
    killer1 = state.killers[position.distance][0];
    killer2 = state.killers[position.distance][1];
    phase = 0;
    nextIndex = 0;
    count = 0;
}

int MoveOrderer::nextMove(const SearchState& state, const XiangqiPosition& position) {
    switch (phase) {
        case 0:
            phase = 1;
            // Not tested: it is the stored move of this very position.
            if (hashMove != 0) return hashMove;
            [[fallthrough]];
        case 1:
            phase = 2;
            if (killer1 != 0 && killer1 != hashMove && isPseudoLegal(position, killer1)) return killer1;
            [[fallthrough]];
        case 2:
            phase = 3;
            if (killer2 != 0 && killer2 != hashMove && isPseudoLegal(position, killer2)) return killer2;
            [[fallthrough]];
        case 3:
            phase = 4;
            count = generateMoves(position, moves, false);
            sortByHistory(state, moves, count);
            nextIndex = 0;
            [[fallthrough]];
        default:
            while (nextIndex < count) {
                const int move = moves[nextIndex++];
                if (move != hashMove && move != killer1 && move != killer2) return move;
            }
            return 0;
    }
}

}  // namespace stage2d::xiangqi
