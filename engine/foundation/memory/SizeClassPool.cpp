#include "foundation/memory/SizeClassPool.h"

#include <sanitizer/asan_interface.h>

#include <new>

namespace stage2d {

SizeClassPool::~SizeClassPool() {
    for (SizeClass& sizeClass : _classes) {
        for (void* chunk : sizeClass.chunks) {
            ASAN_UNPOISON_MEMORY_REGION(chunk, kChunkSize);
            ::operator delete(chunk);
        }
    }
}

void* SizeClassPool::allocate(std::size_t size) {
    if (size > kLargestPooledSize) return ::operator new(size);
    const std::size_t index = classIndex(size);
    const std::size_t blockSize = (index + 1) * kGranularity;
    SizeClass& sizeClass = _classes[index];
    std::lock_guard<std::mutex> lock(sizeClass.mutex);
    if (FreeBlock* block = sizeClass.freeList) {
        ASAN_UNPOISON_MEMORY_REGION(block, blockSize);
        sizeClass.freeList = block->next;
        return block;
    }
    if (static_cast<std::size_t>(sizeClass.chunkEnd - sizeClass.carved) < blockSize) {
        // The tail of the old chunk that cannot hold a block stays unused.
        sizeClass.chunks.reserve(sizeClass.chunks.size() + 1);
        auto* chunk = static_cast<char*>(::operator new(kChunkSize));
        sizeClass.chunks.push_back(chunk);
        ASAN_POISON_MEMORY_REGION(chunk, kChunkSize);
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
    ASAN_POISON_MEMORY_REGION(block, (index + 1) * kGranularity);
}

}  // namespace stage2d
