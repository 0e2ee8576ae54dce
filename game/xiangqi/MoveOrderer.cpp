/*
 * Feeds a search node its moves in stages, cheapest first, so a cutoff on the hash move or a
 * killer spares the node generating and sorting the rest. init must come first, at the node's own
 * distance; each nextMove call then resumes at the saved phase and needs the position back as it
 * was at init.
 */
#include "game/xiangqi/MoveOrderer.h"

#include <algorithm>

namespace stage2d::xiangqi {

void sortByHistory(const SearchState& state, MoveList& moves) {
    std::sort(moves.begin(), moves.end(),
              [&state](Move a, Move b) { return state.historyScores[a] > state.historyScores[b]; });
}

void MoveOrderer::init(const SearchState& state, const XiangqiPosition& position, Move hash) {
    hashMove = hash;
    killer1 = state.killers[position.distance][0];
    killer2 = state.killers[position.distance][1];
    phase = 0;
    nextIndex = 0;
    moves.count = 0;
}

Move MoveOrderer::nextMove(const SearchState& state, const XiangqiPosition& position) {
    switch (phase) {
        case 0:
            phase = 1;
            // Not tested: it is the stored move of this very position.
            if (hashMove != kNoMove) return hashMove;
            [[fallthrough]];
        case 1:
            phase = 2;
            if (killer1 != kNoMove && killer1 != hashMove && isPseudoLegal(position, killer1)) return killer1;
            [[fallthrough]];
        case 2:
            phase = 3;
            if (killer2 != kNoMove && killer2 != hashMove && isPseudoLegal(position, killer2)) return killer2;
            [[fallthrough]];
        case 3:
            phase = 4;
            generateMoves(position, moves, false);
            sortByHistory(state, moves);
            nextIndex = 0;
            [[fallthrough]];
        default:
            while (nextIndex < moves.size()) {
                const Move move = moves[nextIndex++];
                // The earlier phases already dealt with these three, so skipping them keeps a move
                // from being searched twice in one node.
                if (move != hashMove && move != killer1 && move != killer2) return move;
            }
            return kNoMove;
    }
}

}  // namespace stage2d::xiangqi
