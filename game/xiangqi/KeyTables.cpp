#include "game/xiangqi/KeyTables.h"

#include <cstdint>

namespace stage2d::xiangqi {

namespace {

// RC4 with an all-zero key: the key schedule gives the same state for any length
// of zero key, so the stream is fixed.
class ZeroKeyStream {
public:
    constexpr ZeroKeyStream() {
        for (int i = 0; i < 256; ++i) s_[i] = static_cast<uint8_t>(i);
        int j = 0;
        for (int i = 0; i < 256; ++i) {
            j = (j + s_[i]) & 255;
            swap(i, j);
        }
    }

    constexpr uint8_t nextByte() {
        x_ = (x_ + 1) & 255;
        y_ = (y_ + s_[x_]) & 255;
        swap(x_, y_);
        return s_[(s_[x_] + s_[y_]) & 255];
    }

    // First byte least significant.
    constexpr uint32_t nextWord() {
        const uint32_t b0 = nextByte();
        const uint32_t b1 = nextByte();
        const uint32_t b2 = nextByte();
        const uint32_t b3 = nextByte();
        return b0 | b1 << 8 | b2 << 16 | b3 << 24;
    }

private:
    constexpr void swap(int a, int b) {
        const uint8_t t = s_[a];
        s_[a] = s_[b];
        s_[b] = t;
    }

    uint8_t s_[256] = {};
    int x_ = 0;
    int y_ = 0;
};

constexpr PositionKey nextTriple(ZeroKeyStream& stream) {
    PositionKey key;
    key.index = stream.nextWord();
    key.lock1 = stream.nextWord();
    key.lock2 = stream.nextWord();
    return key;
}

constexpr KeyTables generate() {
    KeyTables tables{};
    ZeroKeyStream stream;
    tables.sideKey = nextTriple(stream);
    for (int piece = 0; piece < 14; ++piece)
        for (int square = 0; square < 256; ++square) tables.pieces[piece][square] = nextTriple(stream);
    return tables;
}

}  // namespace

// The side-to-move triple also fixes the locks in the opening-book file.
static_assert([] {
    const PositionKey side = generate().sideKey;
    return side.index == 0x418918DEu && side.lock1 == 0x3A5D37A3u && side.lock2 == 0x671E068Au;
}());

KeyTables buildKeyTables() { return generate(); }

namespace detail {
constinit const KeyTables kKeyTables = generate();
}  // namespace detail

}  // namespace stage2d::xiangqi
