#pragma once
// Shared by the particle suites: the GL fixture of the sprite suites (a
// context, the director's texture cache emptied after each test, a captured
// log) and a seeded `rand`, so the emitters' draws can be replayed.

#include <cstdlib>

#include "effects/particles/ParticleRandom.h"
#include "engine/scene/sprite/SpriteTestSupport.h"

namespace stage2d::test {

// The value `rand` gives first after srand(seed): an emitter's next seed.
inline uint32_t firstRandAfter(unsigned int seed) {
    std::srand(seed);
    const auto value = static_cast<uint32_t>(std::rand());
    std::srand(seed);
    return value;
}

class ParticleTest : public SpriteGLTest {};

}  // namespace stage2d::test
