#pragma once

#include "effects/particles/ParticleSystemQuad.h"

namespace stage2d {

// The built-in texture of the presets, a soft white spot, cached under
// "/__firePngData" (decoded again when removed from the cache); null when it
// cannot be made.
Texture2D* getBuiltInFireTexture();

// Ready-made effects: quad particle systems that differ only in the values
// their initialiser sets (gravity mode, constant size, placed by the window
// size at initialisation, the built-in texture). Each `init` uses its default
// count; `initWithTotalParticles` scales the count-based emission rates.
#define STAGE2D_PARTICLE_PRESET(Name)                                 \
    class Name : public ParticleSystemQuad {                          \
    public:                                                           \
        static Name* create();                                        \
        static Name* createWithTotalParticles(int numberOfParticles); \
        Name() = default;                                             \
        bool init() override;                                         \
        bool initWithTotalParticles(int numberOfParticles) override;  \
    };

STAGE2D_PARTICLE_PRESET(ParticleFire)
STAGE2D_PARTICLE_PRESET(ParticleFireworks)
STAGE2D_PARTICLE_PRESET(ParticleSun)
STAGE2D_PARTICLE_PRESET(ParticleGalaxy)
STAGE2D_PARTICLE_PRESET(ParticleFlower)
STAGE2D_PARTICLE_PRESET(ParticleMeteor)
STAGE2D_PARTICLE_PRESET(ParticleSpiral)
STAGE2D_PARTICLE_PRESET(ParticleExplosion)
STAGE2D_PARTICLE_PRESET(ParticleSmoke)
STAGE2D_PARTICLE_PRESET(ParticleSnow)
STAGE2D_PARTICLE_PRESET(ParticleRain)

#undef STAGE2D_PARTICLE_PRESET

}  // namespace stage2d
