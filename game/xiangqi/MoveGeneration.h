#pragma once

#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi {

// Room for the pseudo-legal moves of one position. A side keeps at most the 16
// pieces of the start (the position reader refuses more, moves never add any), and
// those have at most 119 moves wherever they stand.
constexpr int kMaxMoves = 128;

// The moves of one position, filled by generateMoves. The array is left
// uninitialised: only the first `count` entries are ever read.
struct MoveList {
    Move moves[kMaxMoves];
    int count = 0;

    Move* begin() { return moves; }
    Move* end() { return moves + count; }
    const Move* begin() const { return moves; }
    const Move* end() const { return moves + count; }
    int size() const { return count; }
    Move& operator[](int i) { return moves[i]; }
    Move operator[](int i) const { return moves[i]; }
};

// Pseudo-legal moves of the side to move (legal by the movement rules; own-king
// safety is left to playMove) into `list`, replacing what it held. With
// capturesOnly, only moves onto opponent pieces. Squares are visited in
// ascending order.
void generateMoves(const XiangqiPosition& position, MoveList& list, bool capturesOnly);

// Whether `move` is legal by the movement rules for the side to move. Values
// outside 0..65535 and targets off the playing area are refused.
bool isPseudoLegal(const XiangqiPosition& position, Move move);

// Capture ordering value: 8 * value of the victim - value of the attacker.
int mvvLva(const XiangqiPosition& position, Move move);

// The side to move has no move that leaves its king unattacked (in check or not).
bool hasNoEscape(const XiangqiPosition& position);

}  // namespace stage2d::xiangqi
