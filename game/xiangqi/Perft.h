#pragma once

#include <cstdint>

#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi {

// Leaf nodes of the legal-move tree `depth` plies deep: moves that playMove
// accepts. The position is left as it was. Depth 0 counts the position itself.
uint64_t perft(XiangqiPosition& position, int depth);

}  // namespace stage2d::xiangqi
