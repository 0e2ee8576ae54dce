#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/xiangqi/Fen.h"
#include "game/xiangqi/KeyTables.h"
#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi::testing {

// A position from FEN; fails the test when the text does not read.
inline XiangqiPosition fromFen(const std::string& fen) {
    XiangqiPosition position;
    std::string error;
    EXPECT_TRUE(readFen(fen, position, error)) << fen << ": " << error;
    return position;
}

inline XiangqiPosition startPosition() {
    XiangqiPosition position;
    position.setStartPosition();
    return position;
}

constexpr Square sq(int row, int column) { return squareAt(row, column); }
constexpr Move mv(int fromRow, int fromColumn, int toRow, int toColumn) {
    return encodeMove(squareAt(fromRow, fromColumn), squareAt(toRow, toColumn));
}

// Value sums and key computed afresh from board and side.
struct Recomputed {
    int redValue = 0;
    int blackValue = 0;
    PositionKey key;
};

inline Recomputed recompute(const XiangqiPosition& p) {
    XiangqiPosition fresh;
    fresh.clearPosition();
    for (Square s = Square(0); s < kBoardSize; ++s)
        if (p.board[s]) fresh.addPiece(s, p.board[s]);
    if (p.side == kBlack) fresh.switchSide();
    return {fresh.redValue, fresh.blackValue, fresh.key};
}

}  // namespace stage2d::xiangqi::testing
