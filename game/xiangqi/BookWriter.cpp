/*
 * Turns positions and moves into fixed-size book records, orders them by lock and writes them out
 * as a file. The bytes are built completely in memory first, then go to a temporary file that
 * takes the final name only when everything succeeded.
 */
#include "game/xiangqi/BookWriter.h"

#include <algorithm>
#include <cstdio>

namespace stage2d::xiangqi {

BookEntry bookEntryFor(const XiangqiPosition& position, Move move, int weight) {
    return BookEntry{position.key.lock2, static_cast<uint16_t>(move), static_cast<uint16_t>(weight)};
}

std::vector<uint8_t> encodeBook(const std::vector<BookEntry>& entries) {
    std::vector<BookEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BookEntry& a, const BookEntry& b) { return a.lock < b.lock; });
    std::vector<uint8_t> bytes;
    bytes.reserve(sorted.size() * kBookRecordSize);
    // Each field goes out low byte first, whatever the machine's byte order: lock 0x01020304
    // becomes 04 03 02 01, followed by two bytes each of move and weight.
    for (const BookEntry& e : sorted) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(e.lock >> (8 * i)));
        for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<uint8_t>(e.move >> (8 * i)));
        for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<uint8_t>(e.weight >> (8 * i)));
    }
    return bytes;
}

bool writeBookFile(const std::string& path, const std::vector<BookEntry>& entries) {
    const std::vector<uint8_t> bytes = encodeBook(entries);
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes and can fail itself, so its result counts too. It stands
    // before ok in the expression so that the file is closed even after a short write.
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

}  // namespace stage2d::xiangqi
