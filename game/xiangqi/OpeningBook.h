#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi {

inline constexpr const char* kBookFileName = "xiangqi.dat";
inline constexpr const char* kBookReadError = "Can't read xiangqi.dat";

// One book move: `lock` is the lock2 word of the position before the move.
// On file: 8 bytes, little-endian, lock (4), move (2), weight (2).
struct BookEntry {
    uint32_t lock;
    uint16_t move;
    uint16_t weight;  // relative frequency; 0 is never chosen
};

constexpr std::size_t kBookRecordSize = 8;

// The process-wide book, ordered by lock (unsigned) with the file's own order kept
// within a group of equal locks.
struct OpeningBook {
    static constexpr int kCapacity = 16384;
    int count = 0;  // records in use, 0 before the first successful load
    BookEntry entries[kCapacity] = {};
};

const OpeningBook& openingBook();

// (Re)reads "xiangqi.dat". When it cannot be read, shows the message box
// ("Can't read xiangqi.dat", titled "xiangqi.dat") and keeps the previous book.
// Takes the engine lock.
void loadBook();

// Empties the book (count 0), as before the first load.
void clearBook();

// A weighted random book move for `position`, looked up directly and then through
// the left-right mirror (the move mirrored back); only pseudo-legal moves are
// candidates. 0 when the book is empty or has no usable move.
Move pickBookMove(const XiangqiPosition& position);

// Seams to the platform layer. The reader fills `bytes` with the whole file found
// under `name` and returns false when there is none; the default asks the file
// system layer, through its search paths. The message box receives (message,
// title); the default logs the message. An empty function restores the default.
using BookFileReader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;
using BookMessageBox = std::function<void(const std::string& message, const std::string& title)>;
void setBookFileReader(BookFileReader reader);
void setBookMessageBox(BookMessageBox messageBox);

}  // namespace stage2d::xiangqi
