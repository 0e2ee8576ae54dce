#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/xiangqi/OpeningBook.h"
#include "game/xiangqi/XiangqiPosition.h"

namespace stage2d::xiangqi {

// Builds opening-book files ("xiangqi.dat") from positions and their book moves.

// The record for playing `move` with `weight` in `position`.
BookEntry bookEntryFor(const XiangqiPosition& position, Move move, int weight);

// The file bytes: records ordered by lock, entries with equal locks kept in the
// order given.
std::vector<uint8_t> encodeBook(const std::vector<BookEntry>& entries);

// Writes the file atomically (a temporary file renamed into place).
bool writeBookFile(const std::string& path, const std::vector<BookEntry>& entries);

}  // namespace stage2d::xiangqi
