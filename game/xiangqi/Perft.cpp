#include "game/xiangqi/Perft.h"

#include "game/xiangqi/MoveGeneration.h"

namespace stage2d::xiangqi {

namespace {

// The last ply only counts the moves that playMove would accept; its own-king test
// is done on the board bytes alone.
uint64_t countLegalMoves(XiangqiPosition& position) {
    if (position.historyFull()) return 0;  // playMove would refuse every move
    MoveList moves;
    generateMoves(position, moves, false);
    const Square king = position.kingSquare(position.side);
    uint64_t legal = 0;
    for (const Move move : moves) legal += leavesKingSafe(position.board, position.side, king, move);
    return legal;
}

uint64_t perftNode(XiangqiPosition& position, int depth) {
    if (depth == 1) return countLegalMoves(position);
    MoveList moves;
    generateMoves(position, moves, false);
    uint64_t nodes = 0;
    for (const Move move : moves) {
        if (!position.playMove(move)) continue;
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
