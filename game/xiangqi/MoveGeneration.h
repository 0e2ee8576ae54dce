#pragma once

#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi {

// Room for the pseudo-legal moves of one position. A side keeps at most the 16
// pieces of the start (the position reader refuses more, moves never add any), and
// those have at most 119 moves wherever they stand.
constexpr int kMaxMoves = 128;

// Pseudo-legal moves of the side to move (legal by the movement rules; own-king
// safety is left to playMove). With capturesOnly, only moves onto opponent pieces.
// Squares are visited in ascending order. Returns the count written to `out`.
int generateMoves(const XiangqiPosition& position, int* out, bool capturesOnly);

// Whether `move` is legal by the movement rules for the side to move. Values
// outside 0..65535 and targets off the playing area are refused.
bool isPseudoLegal(const XiangqiPosition& position, int move);

// Capture ordering value: 8 * value of the victim - value of the attacker.
int mvvLva(const XiangqiPosition& position, int move);

// The side to move has no move that leaves its king unattacked (in check or not).
bool hasNoEscape(const XiangqiPosition& position);

}  // namespace stage2d::xiangqi
