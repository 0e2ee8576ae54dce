/*
 * Allocates, frees and copies the parallel arrays of a particle emitter. The member pointer table
 * lets init, release and copyParticle walk the same float arrays, so a new float array must be
 * listed there, while atlasIndex is handled separately for its type. Initialisation is all or
 * nothing.
 */
#include "effects/particles/ParticleData.h"

#include <cstdlib>

namespace stage2d {

namespace {

// malloc may return null for zero bytes, which init would take for a failure; asking for one byte
// lets a count of 0 succeed.
void* systemAllocate(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

ParticleData::Allocator g_allocator = systemAllocate;

// The 25 float arrays; the atlas indexes are the 26th.
constexpr float* ParticleData::*kFloatArrays[] = {
    &ParticleData::posX,          &ParticleData::posY,         &ParticleData::startPosX,
    &ParticleData::startPosY,     &ParticleData::colorR,       &ParticleData::colorG,
    &ParticleData::colorB,        &ParticleData::colorA,       &ParticleData::deltaColorR,
    &ParticleData::deltaColorG,   &ParticleData::deltaColorB,  &ParticleData::deltaColorA,
    &ParticleData::size,          &ParticleData::deltaSize,    &ParticleData::rotation,
    &ParticleData::deltaRotation, &ParticleData::timeToLive,   &ParticleData::dirX,
    &ParticleData::dirY,          &ParticleData::radialAccel,  &ParticleData::tangentialAccel,
    &ParticleData::angle,         &ParticleData::angularSpeed, &ParticleData::radius,
    &ParticleData::deltaRadius,
};

}  // namespace

void ParticleData::setAllocator(Allocator allocator) { g_allocator = allocator ? allocator : systemAllocate; }

void* ParticleData::allocate(std::size_t bytes) { return g_allocator(bytes); }

bool ParticleData::init(int count) {
    if (count < 0) return false;
    maxCount = static_cast<unsigned int>(count);
    const std::size_t bytes = static_cast<std::size_t>(count) * 4;
    bool complete = true;
    for (float* ParticleData::*array : kFloatArrays) {
        // After the first failure the remaining pointers are set to null instead of being left as
        // they were, so release can pass each one to free.
        this->*array = complete ? static_cast<float*>(allocate(bytes)) : nullptr;
        complete = complete && this->*array != nullptr;
    }
    atlasIndex = complete ? static_cast<unsigned int*>(allocate(bytes)) : nullptr;
    complete = complete && atlasIndex != nullptr;
    if (!complete) release();
    return complete;
}

void ParticleData::release() {
    for (float* ParticleData::*array : kFloatArrays) {
        std::free(this->*array);
        this->*array = nullptr;
    }
    std::free(atlasIndex);
    atlasIndex = nullptr;
}

void ParticleData::copyParticle(int p1, int p2) {
    if (p1 < 0 || p2 < 0 || static_cast<unsigned int>(p1) >= maxCount || static_cast<unsigned int>(p2) >= maxCount) {
        return;
    }
    // release keeps maxCount, so the range test alone would let a released record through. One
    // pointer speaks for all the arrays.
    if (posX == nullptr) return;
    for (float* ParticleData::*array : kFloatArrays) (this->*array)[p1] = (this->*array)[p2];
    atlasIndex[p1] = atlasIndex[p2];
}

}  // namespace stage2d
