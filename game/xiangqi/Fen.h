#pragma once

#include <string>
#include <string_view>

#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi {

inline constexpr const char* kStartFen = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1";

// Reads a position in FEN: ten ranks from Black's back rank to Red's separated by
// '/', Red in upper case KABNRCP (H and E accepted for knight and bishop), Black in
// lower case, digits for empty squares; then the side to move, w or r for Red, b for
// Black; then optionally up to four more fields ("-" or a number each).
// Each side must have exactly one king and no more pieces of a kind than the start
// position has. On success `out` holds the position with a fresh history and the
// function returns true; otherwise `out` is unchanged and `error` says why.
bool readFen(std::string_view text, XiangqiPosition& out, std::string& error);

}  // namespace stage2d::xiangqi
