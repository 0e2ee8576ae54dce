#pragma once

#include <cstdint>

namespace stage2d::xiangqi {

// One entry of a position's move history: enough to take the move back and to
// detect repetitions (the key before the move) and perpetual checks.
struct MoveRecord {
    uint16_t move = 0;       // 0 for a null move and for the base record
    uint8_t captured = 0;    // piece code that stood on the to-square, 0 if none
    uint8_t givesCheck = 0;  // after the move the side to move is in check
    uint32_t keyBefore = 0;  // `index` word of the key before the move
};

}  // namespace stage2d::xiangqi
