/*
 * Routes each request either to one process-wide pool or to the global operator new. The choice
 * depends only on the build, the size and the alignment, so a deallocation given the allocation's
 * values takes the same route back.
 */
#include "foundation/memory/PoolAllocated.h"

#include "foundation/memory/SizeClassPool.h"

#include <new>

namespace stage2d {

namespace {

// Never destroyed: pooled objects may still be freed while the process exits,
// after every static object is gone.
SizeClassPool& processPool() {
    // Initialisation of a local static is thread-safe, so concurrent first calls still create one
    // pool.
    static SizeClassPool* pool = new SizeClassPool();
    return *pool;
}

}  // namespace

void* allocatePooled(std::size_t size) {
    if constexpr (kPoolBypassed) return ::operator new(size);
    return processPool().allocate(size);
}

void deallocatePooled(void* block, std::size_t size) noexcept {
    if constexpr (kPoolBypassed) {
        ::operator delete(block, size);
    } else {
        processPool().deallocate(block, size);
    }
}

void* allocatePooled(std::size_t size, std::align_val_t alignment) {
    // An alignment of 16 is met by the pool's own blocks; 32 goes to the aligned operator new.
    if (static_cast<std::size_t>(alignment) <= SizeClassPool::kGranularity) return allocatePooled(size);
    return ::operator new(size, alignment);
}

void deallocatePooled(void* block, std::size_t size, std::align_val_t alignment) noexcept {
    if (static_cast<std::size_t>(alignment) <= SizeClassPool::kGranularity) {
        deallocatePooled(block, size);
    } else {
        ::operator delete(block, size, alignment);
    }
}

}  // namespace stage2d
