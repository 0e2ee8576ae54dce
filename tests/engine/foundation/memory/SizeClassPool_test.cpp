#include "foundation/memory/SizeClassPool.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/memory/PoolAllocated.h"

namespace stage2d {
namespace {

std::uintptr_t addressOf(const void* block) { return reinterpret_cast<std::uintptr_t>(block); }

// Fills a block with a pattern of its own; `intact` finds a block another
// allocation overlapped.
void fill(void* block, std::size_t size, unsigned char seed) { std::memset(block, seed, size); }
bool intact(const void* block, std::size_t size, unsigned char seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != seed) return false;
    }
    return true;
}

TEST(SizeClassPool, FreedBlockIsReusedOnlyWithinItsSizeClass) {
    SizeClassPool pool;
    void* block = pool.allocate(40);  // class of 48 bytes
    pool.deallocate(block, 40);
    void* other = pool.allocate(64);  // another class: a block of its own
    EXPECT_NE(other, block);
    EXPECT_EQ(pool.allocate(33), block);  // same class, freed block first
    EXPECT_NE(pool.allocate(48), block);
}

TEST(SizeClassPool, FreshBlocksOfAClassFollowEachOtherInMemory) {
    SizeClassPool pool;
    constexpr std::size_t kSize = 96;
    constexpr int kCount = 3000;  // several chunks
    std::vector<void*> blocks;
    for (int i = 0; i < kCount; ++i) {
        blocks.push_back(pool.allocate(kSize));
        pool.deallocate(pool.allocate(200), 200);  // other classes in between change nothing
    }
    int newChunks = 0;
    for (int i = 1; i < kCount; ++i) {
        if (addressOf(blocks[i]) != addressOf(blocks[i - 1]) + kSize) ++newChunks;
    }
    const int blocksPerChunk = static_cast<int>(SizeClassPool::kChunkSize / kSize);
    // A break at most where a chunk ends (the next chunk may even follow it).
    EXPECT_LE(newChunks, (kCount - 1) / blocksPerChunk);
    for (void* block : blocks) pool.deallocate(block, kSize);
}

TEST(SizeClassPool, BlocksFreedInBulkServeTheNextBulkWithoutNewMemory) {
    SizeClassPool pool;
    // More than one arena's worth, so chunks come from several arenas.
    constexpr int kCount = 50000;
    constexpr std::size_t kSize = 64;
    std::vector<void*> first;
    for (int i = 0; i < kCount; ++i) {
        first.push_back(pool.allocate(kSize));
        fill(first.back(), kSize, static_cast<unsigned char>(i));
    }
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(intact(first[i], kSize, static_cast<unsigned char>(i))) << i;
    for (void* block : first) pool.deallocate(block, kSize);
    std::vector<void*> second;
    for (int i = 0; i < kCount; ++i) second.push_back(pool.allocate(kSize));
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
    for (void* block : second) pool.deallocate(block, kSize);
}

TEST(SizeClassPool, BlocksOfEverySizeAreAlignedWritableAndDisjoint) {
    SizeClassPool pool;
    // Pooled sizes at and around class edges, and sizes that go to the system.
    const std::size_t sizes[] = {0,   1,   8,   15,  16,   17,   31,   32,   100,   257,
                                 511, 512, 513, 688, 1023, 1024, 1025, 4096, 100000};
    std::vector<std::pair<void*, std::size_t>> blocks;
    unsigned char seed = 1;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : sizes) {
            void* block = pool.allocate(size);
            ASSERT_NE(block, nullptr) << size;
            EXPECT_EQ(addressOf(block) % 16, 0u) << size;
            fill(block, size, seed++);
            blocks.emplace_back(block, size);
        }
    }
    seed = 1;
    for (const auto& [block, size] : blocks) EXPECT_TRUE(intact(block, size, seed++)) << size;
    for (const auto& [block, size] : blocks) pool.deallocate(block, size);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(SizeClassPool, FreedAndUncarvedMemoryIsPoisoned) {
    SizeClassPool pool;
    auto* block = static_cast<char*>(pool.allocate(64));
    EXPECT_FALSE(__asan_region_is_poisoned(block, 64));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 64));  // not carved yet
    pool.deallocate(block, 64);
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 63));
    EXPECT_EQ(pool.allocate(64), block);
    EXPECT_FALSE(__asan_region_is_poisoned(block, 64));
    pool.deallocate(block, 64);
}
#endif

TEST(SizeClassPool, BlocksMadeAndFreedOnManyThreadsStayIntact) {
    SizeClassPool pool;
    constexpr int kThreads = 6;
    constexpr int kRounds = 4000;
    // Each thread keeps some of its blocks for a while and hands every third one
    // to the next thread, which checks and frees it.
    struct Handed {
        void* block;
        std::size_t size;
        unsigned char seed;
    };
    std::vector<std::vector<Handed>> inboxes(kThreads);
    std::vector<std::mutex> inboxLocks(kThreads);
    std::atomic<int> damaged{0};
    auto drain = [&](int thread) {
        std::vector<Handed> received;
        {
            std::lock_guard<std::mutex> lock(inboxLocks[thread]);
            received.swap(inboxes[thread]);
        }
        for (const Handed& h : received) {
            if (!intact(h.block, h.size, h.seed)) ++damaged;
            pool.deallocate(h.block, h.size);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Handed> kept;
            for (int i = 0; i < kRounds; ++i) {
                const std::size_t size = 1 + static_cast<std::size_t>((i * 37 + t * 11) % 1100);
                const auto seed = static_cast<unsigned char>(i * 7 + t);
                void* block = pool.allocate(size);
                fill(block, size, seed);
                if (i % 3 == 0) {
                    std::lock_guard<std::mutex> lock(inboxLocks[(t + 1) % kThreads]);
                    inboxes[(t + 1) % kThreads].push_back({block, size, seed});
                } else {
                    kept.push_back({block, size, seed});
                }
                if (kept.size() > 64) {
                    for (const Handed& h : kept) {
                        if (!intact(h.block, h.size, h.seed)) ++damaged;
                        pool.deallocate(h.block, h.size);
                    }
                    kept.clear();
                }
                if (i % 50 == 0) drain(t);
            }
            for (const Handed& h : kept) {
                if (!intact(h.block, h.size, h.seed)) ++damaged;
                pool.deallocate(h.block, h.size);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) drain(t);
    EXPECT_EQ(damaged.load(), 0);
}

// A small hierarchy as the engine's pooled classes have: deleted through the
// base, the block goes back with the most derived class's size (in builds with
// AddressSanitizer, which bypass the pool, a wrong size is reported as a
// mismatched delete).
int g_destroyed = 0;
struct PooledBase : PoolAllocated {
    virtual ~PooledBase() { ++g_destroyed; }
    int value = 1;
};
struct PooledDerived : PooledBase {
    char payload[200] = {};
};

TEST(PoolAllocated, DeletingThroughTheBaseFreesTheDerivedObjectsBlock) {
    g_destroyed = 0;
    PooledBase* object = new PooledDerived();
    object->value = 7;
    static_cast<PooledDerived*>(object)->payload[199] = 3;
    void* address = object;
    delete object;
    EXPECT_EQ(g_destroyed, 1);
    auto* next = new PooledDerived();
    if constexpr (!kPoolBypassed) {
        EXPECT_EQ(static_cast<void*>(next), address);
    }
    EXPECT_EQ(next->value, 1);
    EXPECT_EQ(next->payload[199], 0);
    delete next;
    EXPECT_EQ(g_destroyed, 2);
}

TEST(PoolAllocated, NothrowAndPlacementNewStillWork) {
    g_destroyed = 0;
    PooledBase* object = new (std::nothrow) PooledDerived();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value, 1);
    delete object;
    alignas(PooledDerived) unsigned char storage[sizeof(PooledDerived)];
    auto* placed = new (storage) PooledDerived();
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(storage));
    placed->~PooledDerived();
    EXPECT_EQ(g_destroyed, 2);
}

// A class aligned beyond the pool's 16 bytes: every object, however it is
// made, sits on its own alignment, and goes back the way it came (a block
// handed to the wrong delete is reported by AddressSanitizer).
struct alignas(64) PooledAligned : PoolAllocated {
    virtual ~PooledAligned() { ++g_destroyed; }
    unsigned char bytes[40] = {};
};

TEST(PoolAllocated, ObjectsOfAnOverAlignedClassKeepTheirAlignment) {
    g_destroyed = 0;
    std::vector<PooledAligned*> objects;
    for (int i = 0; i < 16; ++i) {
        objects.push_back(i % 2 == 0 ? new PooledAligned() : new (std::nothrow) PooledAligned());
        ASSERT_NE(objects.back(), nullptr);
        EXPECT_EQ(addressOf(objects.back()) % 64, 0u) << "object " << i;
        fill(objects.back()->bytes, sizeof(PooledAligned::bytes), static_cast<unsigned char>(i));
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(intact(objects[i]->bytes, sizeof(PooledAligned::bytes), static_cast<unsigned char>(i)));
        delete objects[i];
    }
    EXPECT_EQ(g_destroyed, 16);
}

}  // namespace
}  // namespace stage2d
