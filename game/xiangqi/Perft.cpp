#include "game/xiangqi/Perft.h"

#include "game/xiangqi/MoveGeneration.h"

namespace stage2d::xiangqi {

namespace {

// The last ply only counts the moves that playMove would accept; its own-king test
// is done on the board bytes alone.
uint64_t countLegalMoves(XiangqiPosition& position) {
    if (position.historyFull()) return 0;  // playMove would refuse every move
    int moves[kMaxMoves];
    const int count = generateMoves(position, moves, false);
    const int king = position.kingSquare(position.side);
    uint64_t legal = 0;
    for (int i = 0; i < count; ++i) legal += leavesKingSafe(position.board, position.side, king, moves[i]);
    return legal;
}

uint64_t perftNode(XiangqiPosition& position, int depth) {
    if (depth == 1) return countLegalMoves(position);
    int moves[kMaxMoves];
    const int count = generateMoves(position, moves, false);
    uint64_t nodes = 0;
    for (int i = 0; i < count; ++i) {
        if (!position.playMove(moves[i])) continue;
        nodes += perftNode(position, depth - 1);
        position.unplayMove();
    }
    return nodes;
}

}  // namespace

uint64_t perft(XiangqiPosition& position, int depth) {
    if (depth <= 0) return 1;
    return perftNode(position, depth);
}

}  // namespace stage2d::xiangqi
