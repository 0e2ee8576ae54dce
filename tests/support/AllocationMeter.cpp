#include "support/AllocationMeter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace stage2d::test {

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_bytes{0};

[[maybe_unused]] void onAllocation(const volatile void*, size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_bytes.fetch_add(size, std::memory_order_relaxed);
}

[[maybe_unused]] void onRelease(const volatile void*) {}

// The hooks stay installed for the life of the process (the allocator takes
// only a few): they count nothing while no meter is open.
bool hooksInstalled() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    return installed;
#else
    return false;
#endif
}

}  // namespace

bool AllocationMeter::available() { return hooksInstalled(); }

AllocationMeter::AllocationMeter() {
    hooksInstalled();
    g_bytes.store(0);
    g_counting.store(true);
}

AllocationMeter::~AllocationMeter() { g_counting.store(false); }

uint64_t AllocationMeter::bytes() const { return g_bytes.load(); }

}  // namespace stage2d::test
