#include "game/xiangqi/OpeningBook.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "foundation/base/Log.h"
#include "game/xiangqi/EngineLock.h"
#include "game/xiangqi/MoveGeneration.h"
#include "platform/FileUtils.h"

namespace stage2d::xiangqi {

namespace {

constexpr int kMaxCandidates = 128;

OpeningBook g_book;
// The seams have a lock of their own: a program setting them while it shuts
// down must not wait for a search that holds the engine lock.
std::mutex g_seamsMutex;
BookFileReader g_reader;
BookMessageBox g_messageBox;

// The book is a resource: it is found through the search paths of the file
// system layer like every other file the game reads.
bool readThroughFileSystem(const std::string& name, std::vector<uint8_t>& bytes) {
    ssize_t size = 0;
    unsigned char* data = FileUtils::getInstance()->readFileBytes(name, "rb", &size);
    if (!data) return false;
    bytes.assign(data, data + size);
    std::free(data);
    return true;
}

void logMessage(const std::string& message, const std::string& title) {
    stage2d::log("%s: %s", title.c_str(), message.c_str());
}

uint32_t readLittleEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// The first record of the group with `lock`, or -1.
int findGroup(uint32_t lock) {
    const BookEntry* begin = g_book.entries;
    const BookEntry* end = g_book.entries + g_book.count;
    const BookEntry* hit =
        std::lower_bound(begin, end, lock, [](const BookEntry& e, uint32_t k) { return e.lock < k; });
    return hit != end && hit->lock == lock ? static_cast<int>(hit - begin) : -1;
}

}  // namespace

const OpeningBook& openingBook() { return g_book; }

void setBookFileReader(BookFileReader reader) {
    std::lock_guard<std::mutex> guard(g_seamsMutex);
    g_reader = std::move(reader);
}

void setBookMessageBox(BookMessageBox messageBox) {
    std::lock_guard<std::mutex> guard(g_seamsMutex);
    g_messageBox = std::move(messageBox);
}

void clearBook() {
    std::lock_guard<std::recursive_mutex> guard(engineLock());
    g_book.count = 0;
}

void loadBook() {
    std::lock_guard<std::recursive_mutex> guard(engineLock());
    // The key tables are constant from start-up, so there is nothing to build here.
    BookFileReader reader;
    BookMessageBox messageBox;
    {
        std::lock_guard<std::mutex> seams(g_seamsMutex);
        reader = g_reader;
        messageBox = g_messageBox;
    }
    std::vector<uint8_t> bytes;
    const bool ok = reader ? reader(kBookFileName, bytes) : readThroughFileSystem(kBookFileName, bytes);
    if (!ok || bytes.empty()) {
        if (messageBox)
            messageBox(kBookReadError, kBookFileName);
        else
            logMessage(kBookReadError, kBookFileName);
        return;
    }
    const size_t records = std::min<size_t>(bytes.size() / kBookRecordSize, OpeningBook::kCapacity);
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* record = bytes.data() + i * kBookRecordSize;
        g_book.entries[i] =
            BookEntry{readLittleEndian(record, 4), static_cast<uint16_t>(readLittleEndian(record + 4, 2)),
                      static_cast<uint16_t>(readLittleEndian(record + 6, 2))};
    }
    // Lookups need one consistent order: unsigned locks. A stable sort keeps the
    // file's order within a group, which is the order candidates are collected in.
    const auto byLock = [](const BookEntry& a, const BookEntry& b) { return a.lock < b.lock; };
    if (!std::is_sorted(g_book.entries, g_book.entries + records, byLock))
        std::stable_sort(g_book.entries, g_book.entries + records, byLock);
    g_book.count = static_cast<int>(records);
}

Move pickBookMove(const XiangqiPosition& position) {
    std::lock_guard<std::recursive_mutex> guard(engineLock());
    if (g_book.count == 0) return kNoMove;

    uint32_t lock = position.key.lock2;
    int first = findGroup(lock);
    bool mirrored = false;
    if (first < 0) {
        XiangqiPosition mirror;
        position.mirrorPosition(mirror);
        lock = mirror.key.lock2;
        first = findGroup(lock);
        if (first < 0) return kNoMove;
        mirrored = true;
    }

    Move moves[kMaxCandidates];
    int weights[kMaxCandidates];
    int candidates = 0;
    int total = 0;
    for (int i = first; i < g_book.count && g_book.entries[i].lock == lock && candidates < kMaxCandidates; ++i) {
        const Move stored = Move(g_book.entries[i].move);
        const Move move = mirrored ? mirrorMove(stored) : stored;
        if (!isPseudoLegal(position, move)) continue;  // a lock collision or a damaged file
        moves[candidates] = move;
        weights[candidates] = g_book.entries[i].weight;
        total += weights[candidates];
        ++candidates;
    }
    if (total == 0) return kNoMove;

    int r = std::rand() % total;
    for (int i = 0; i < candidates; ++i) {
        r -= weights[i];
        if (r < 0) return moves[i];
    }
    return kNoMove;  // not reached: the weights add up to total
}

}  // namespace stage2d::xiangqi
