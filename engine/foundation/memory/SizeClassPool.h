#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

namespace stage2d {

// Hands out small blocks from large chunks, one free list and one chunk being
// carved per size class (multiples of 16 bytes up to kLargestPooledSize).
// Blocks of one class are carved from the chunk in address order, so objects
// made one after the other sit one after the other in memory and a pass over
// them in creation order reads a sequential stream. A freed block goes back to
// its class's free list and is handed out again first. Sizes above
// kLargestPooledSize come from the global operator new.
//
// Chunks are cut from arenas of 2 MiB mapped from the system, and kept until
// the pool goes, so memory once used by a class stays with that class. Arenas
// after the first are offered to the kernel as huge pages: a pass over many
// pooled objects then needs a few address translations instead of one per 4 KiB,
// while a small pool costs no more resident memory than its chunks. Blocks are
// aligned to 16 bytes.
//
// Thread-safe: a block may be allocated on one thread and freed on another.
// In builds with AddressSanitizer, blocks in the free lists and the uncarved
// rest of each chunk are poisoned, so a use after free is still reported.
class SizeClassPool {
public:
    static constexpr std::size_t kGranularity = 16;
    static constexpr std::size_t kLargestPooledSize = 1024;
    static constexpr std::size_t kChunkSize = 64 * 1024;
    static constexpr std::size_t kArenaSize = 2 * 1024 * 1024;
    static_assert(kArenaSize % kChunkSize == 0);

    SizeClassPool() = default;
    // Gives the chunks back; blocks still out are invalid from then on.
    ~SizeClassPool();
    SizeClassPool(const SizeClassPool&) = delete;
    SizeClassPool& operator=(const SizeClassPool&) = delete;

    void* allocate(std::size_t size);
    // `size` is the one the block was allocated with.
    void deallocate(void* block, std::size_t size) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct SizeClass {
        std::mutex mutex;
        FreeBlock* freeList = nullptr;
        char* carved = nullptr;  // the next uncarved byte of the current chunk
        char* chunkEnd = nullptr;
    };

    static std::size_t classIndex(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGranularity; }
    // A fresh chunk, poisoned where AddressSanitizer runs.
    char* newChunk();

    std::array<SizeClass, kLargestPooledSize / kGranularity> _classes;
    std::mutex _arenaMutex;
    std::vector<void*> _arenas;
    char* _arenaNext = nullptr;
    char* _arenaEnd = nullptr;
};

}  // namespace stage2d
