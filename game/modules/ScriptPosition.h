#pragma once

#include <cstdint>
#include <cstring>

#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d {

// What a script position object holds: the engine's position record without the
// search distance, in the order scripts have always stored it. Methods that need
// the engine work on a XiangqiPosition copy and store it back when the game moves on.
struct ScriptPosition {
    int side = 0;
    uint8_t board[xiangqi::kBoardSize] = {};
    int redValue = 0;
    int blackValue = 0;
    xiangqi::PositionKey key;
    int moveCount = 0;
    xiangqi::MoveRecord history[xiangqi::XiangqiPosition::kHistorySize] = {};

    void storeFrom(const xiangqi::XiangqiPosition& position) {
        side = position.side;
        std::memcpy(board, position.board, sizeof board);
        redValue = position.redValue;
        blackValue = position.blackValue;
        key = position.key;
        moveCount = position.moveCount;
        std::memcpy(history, position.history, sizeof history);
    }

    // Into `position`, with distance 0.
    void copyTo(xiangqi::XiangqiPosition& position) const {
        position.side = xiangqi::Side(side & 1);
        std::memcpy(position.board, board, sizeof board);
        position.redValue = redValue;
        position.blackValue = blackValue;
        position.distance = 0;
        position.key = key;
        position.moveCount = moveCount;
        std::memcpy(position.history, history, sizeof history);
    }
};

}  // namespace stage2d
