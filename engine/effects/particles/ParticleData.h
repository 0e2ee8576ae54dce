#pragma once

#include <cstddef>
#include <cstdint>

namespace stage2d {

// The particles of one emitter as a structure of arrays: slot i of every array
// belongs to particle i, so each simulation step is a tight loop over one or
// two arrays. A plain record: its owner calls release; destroying it frees
// nothing.
//
// Every array holds maxCount elements; copyParticle ignores indices at or
// above maxCount (scripts pass any index).
struct ParticleData {
    float* posX = nullptr;
    float* posY = nullptr;
    float* startPosX = nullptr;
    float* startPosY = nullptr;

    float* colorR = nullptr;
    float* colorG = nullptr;
    float* colorB = nullptr;
    float* colorA = nullptr;

    float* deltaColorR = nullptr;
    float* deltaColorG = nullptr;
    float* deltaColorB = nullptr;
    float* deltaColorA = nullptr;

    float* size = nullptr;
    float* deltaSize = nullptr;
    float* rotation = nullptr;
    float* deltaRotation = nullptr;
    float* timeToLive = nullptr;
    unsigned int* atlasIndex = nullptr;

    // Gravity mode.
    float* dirX = nullptr;
    float* dirY = nullptr;
    float* radialAccel = nullptr;
    float* tangentialAccel = nullptr;

    // Radius mode.
    float* angle = nullptr;
    float* angularSpeed = nullptr;
    float* radius = nullptr;
    float* deltaRadius = nullptr;

    unsigned int maxCount = 0;

    // Allocates the arrays for `count` particles (contents not cleared). False
    // when one allocation fails (the arrays already made are freed again) or
    // the count is negative.
    bool init(int count);
    // Frees every array and clears its pointer; maxCount stays.
    void release();
    // Copies particle p2 into slot p1 in every array.
    void copyParticle(int p1, int p2);
    unsigned int getMaxCount() const { return maxCount; }

    // Where the arrays of particles, quads and indices come from: null means
    // the allocation failed. Replaceable so that a failure can be provoked;
    // memory from it is freed with std::free.
    using Allocator = void* (*)(std::size_t bytes);
    static void setAllocator(Allocator allocator);
    static void* allocate(std::size_t bytes);
};

}  // namespace stage2d
