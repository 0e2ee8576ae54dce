#pragma once

#include <cstddef>
#include <new>

namespace stage2d {

// True where pooled classes bypass the pool: in builds with AddressSanitizer,
// whose own allocator then sees every object, reports a use after free or a
// leak with the object's own allocation, and checks the size each delete gives.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPoolBypassed = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPoolBypassed = true;
#else
inline constexpr bool kPoolBypassed = false;
#endif
#else
inline constexpr bool kPoolBypassed = false;
#endif

// A block for a pooled object: from the process's SizeClassPool, or from the
// global operator new where kPoolBypassed.
void* allocatePooled(std::size_t size);
// `size` is the one the block was allocated with.
void deallocatePooled(void* block, std::size_t size) noexcept;
// The same for a type aligned beyond the pool's blocks: such a block comes from
// the global aligned operator new.
void* allocatePooled(std::size_t size, std::align_val_t alignment);
void deallocatePooled(void* block, std::size_t size, std::align_val_t alignment) noexcept;

// A base that makes a class hierarchy allocate its objects from the process's
// SizeClassPool, so objects made one after the other lie one after the other
// in memory. Deleting through a base pointer needs a virtual destructor, which
// hands the most derived class's size to operator delete. Any thread may make
// or delete the objects. The nothrow and placement forms of new keep working,
// and a class aligned beyond 16 bytes gets blocks with its own alignment.
class PoolAllocated {
public:
    static void* operator new(std::size_t size) { return allocatePooled(size); }
    static void* operator new(std::size_t size, std::align_val_t alignment) { return allocatePooled(size, alignment); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        try {
            return allocatePooled(size);
        } catch (...) {
            return nullptr;
        }
    }
    static void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
        try {
            return allocatePooled(size, alignment);
        } catch (...) {
            return nullptr;
        }
    }
    static void* operator new(std::size_t size, void* where) noexcept {
        (void)size;
        return where;
    }
    static void operator delete(void* block, std::size_t size) noexcept { deallocatePooled(block, size); }
    static void operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept {
        deallocatePooled(block, size, alignment);
    }
    static void operator delete(void* block, void* where) noexcept {
        (void)block;
        (void)where;
    }
};

}  // namespace stage2d
