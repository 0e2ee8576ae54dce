#pragma once
// Counts the bytes allocated while a meter is open, for tests of readers that
// must not keep what a file makes them inflate: the cost shows as bytes rather
// than as time. Every allocation counts, with malloc or new, in the engine or
// in a system library (libpng, zlib), on any thread. The sanitizers' allocator
// tells of each one; a build without it cannot count.

#include <cstdint>

namespace stage2d::test {

class AllocationMeter {
public:
    // False in a build without the sanitizers' allocator.
    static bool available();

    // Counts from zero; one meter at a time.
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    // Bytes allocated since the meter opened, freed or not.
    uint64_t bytes() const;
};

}  // namespace stage2d::test
