#include "scene/node/NodeMemory.h"

#include "foundation/memory/PoolAllocated.h"
#include "foundation/memory/SizeClassPool.h"

#include <cstdint>
#include <new>

namespace stage2d {

namespace {

// A multiple of the alignment: the pool carves a size class's blocks one after
// the other from chunks aligned far beyond 64 bytes, so blocks of such a size
// all start on the boundary.
std::size_t roundedSize(std::size_t size) { return (size + kNodeAlignment - 1) & ~(kNodeAlignment - 1); }

static_assert(SizeClassPool::kChunkSize % kNodeAlignment == 0);
static_assert(SizeClassPool::kLargestPooledSize % kNodeAlignment == 0);

}  // namespace

void* allocateNodeBlock(std::size_t size) {
    const std::size_t rounded = roundedSize(size);
    if (rounded > SizeClassPool::kLargestPooledSize) return ::operator new(size);
    if constexpr (kPoolBypassed) return ::operator new(rounded, std::align_val_t{kNodeAlignment});
    return allocatePooled(rounded);
}

void freeNodeBlock(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    const std::size_t rounded = roundedSize(size);
    if (rounded > SizeClassPool::kLargestPooledSize) {
        ::operator delete(block, size);
    } else if constexpr (kPoolBypassed) {
        ::operator delete(block, rounded, std::align_val_t{kNodeAlignment});
    } else {
        deallocatePooled(block, rounded);
    }
}

}  // namespace stage2d
