#pragma once

#include <cstdint>

namespace stage2d::xiangqi {

// The three-word key of a position. Keys combine by XOR, so adding and removing the
// same piece on the same square cancel out. `index` picks the transposition-table
// slot; `lock1` and `lock2` verify it, and `lock2` is also the opening-book key.
struct PositionKey {
    uint32_t index = 0;
    uint32_t lock1 = 0;
    uint32_t lock2 = 0;

    PositionKey& operator^=(const PositionKey& other) {
        index ^= other.index;
        lock1 ^= other.lock1;
        lock2 ^= other.lock2;
        return *this;
    }
    friend bool operator==(const PositionKey&, const PositionKey&) = default;
};

}  // namespace stage2d::xiangqi
