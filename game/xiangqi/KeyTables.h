#pragma once

#include "game/xiangqi/PositionKey.h"

namespace stage2d::xiangqi {

// Key triples for the side to move and for each of the 14 pieces on each square.
// The piece index is code - 8 for Red (king 0 .. pawn 6) and code - 9 for Black
// (king 7 .. pawn 13). The values come from a fixed pseudo-random stream and also
// fix the locks stored in the opening-book file, so they never change.
struct KeyTables {
    PositionKey sideKey;
    PositionKey pieces[14][256];
};

// Generates the tables afresh from the stream; every call gives the same tables.
KeyTables buildKeyTables();

namespace detail {
// Computed while compiling, so the tables exist before any position is set up,
// whatever the order of calls, and are never written while other threads read them.
extern const KeyTables kKeyTables;
}  // namespace detail

inline const KeyTables& keyTables() { return detail::kKeyTables; }

// Piece index of a piece code (8..14, 16..22).
constexpr int keyPieceIndex(int code) { return code < 16 ? code - 8 : code - 9; }

}  // namespace stage2d::xiangqi
