/*
 * Serves small blocks by size class: a freed block first, then the next piece of the class's
 * chunk, then a new chunk cut from an arena. Each class has its own mutex, and a second one guards
 * the arenas. The arena mutex is taken while a class mutex is held, never the other way round,
 * which rules out a deadlock between them.
 */
#include "foundation/memory/SizeClassPool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace stage2d {

namespace {

// kArenaSize bytes aligned to their size, so a huge page can back them whole.
void* mapArena(std::size_t size) {
    // Mapping twice the size guarantees an aligned stretch inside. If a 4 MiB mapping starts 1 MiB
    // past a 2 MiB boundary, 1 MiB is cut from the head and 1 MiB from the tail.
    const std::size_t mapped = size * 2;
    void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (address + size - 1) & ~(static_cast<std::uintptr_t>(size) - 1);
    const std::size_t head = aligned - address;
    if (head != 0) munmap(start, head);
    if (mapped - head - size != 0) munmap(reinterpret_cast<void*>(aligned + size), mapped - head - size);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

SizeClassPool::~SizeClassPool() {
    for (void* arena : _arenas) {
        // Clears the poison first, since a later mapping at the same addresses would otherwise
        // inherit it.
        ASAN_UNPOISON_MEMORY_REGION(arena, kArenaSize);
        munmap(arena, kArenaSize);
    }
}

char* SizeClassPool::newChunk() {
    std::lock_guard<std::mutex> lock(_arenaMutex);
    if (_arenaNext == _arenaEnd) {
        // Reserving before mapping means push_back cannot throw and lose the new arena.
        _arenas.reserve(_arenas.size() + 1);
        auto* arena = static_cast<char*>(mapArena(kArenaSize));
        // The first arena stays in small pages: a pool that never grows past it
        // keeps only the chunks it touched resident.
        if (!_arenas.empty()) madvise(arena, kArenaSize, MADV_HUGEPAGE);
        _arenas.push_back(arena);
        _arenaNext = arena;
        _arenaEnd = arena + kArenaSize;
    }
    char* chunk = _arenaNext;
    _arenaNext += kChunkSize;
    ASAN_POISON_MEMORY_REGION(chunk, kChunkSize);
    return chunk;
}

void* SizeClassPool::allocate(std::size_t size) {
    if (size > kLargestPooledSize) return ::operator new(size);
    // Size 40 gives index 2 and a block of 48 bytes; size 0 shares the 16-byte class.
    const std::size_t index = classIndex(size);
    const std::size_t blockSize = (index + 1) * kGranularity;
    SizeClass& sizeClass = _classes[index];
    std::lock_guard<std::mutex> lock(sizeClass.mutex);
    if (FreeBlock* block = sizeClass.freeList) {
        // The link lies inside the poisoned block, so the block must be unpoisoned before next is
        // read.
        ASAN_UNPOISON_MEMORY_REGION(block, blockSize);
        sizeClass.freeList = block->next;
        return block;
    }
    // Both pointers start null, so the first request of a class also lands here.
    if (static_cast<std::size_t>(sizeClass.chunkEnd - sizeClass.carved) < blockSize) {
        // The tail of the old chunk that cannot hold a block stays unused.
        char* chunk = newChunk();
        sizeClass.carved = chunk;
        sizeClass.chunkEnd = chunk + kChunkSize;
    }
    void* block = sizeClass.carved;
    sizeClass.carved += blockSize;
    ASAN_UNPOISON_MEMORY_REGION(block, blockSize);
    return block;
}

void SizeClassPool::deallocate(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size > kLargestPooledSize) {
        ::operator delete(block, size);
        return;
    }
    const std::size_t index = classIndex(size);
    SizeClass& sizeClass = _classes[index];
    std::lock_guard<std::mutex> lock(sizeClass.mutex);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = sizeClass.freeList;
    sizeClass.freeList = freed;
    // Poisoned last, after the link has been written into the block.
    ASAN_POISON_MEMORY_REGION(block, (index + 1) * kGranularity);
}

}  // namespace stage2d
