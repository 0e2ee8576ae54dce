/*
 * Builds ready-made particle effects from a table of constants. Each effect class gets its methods
 * from one macro: a create function allocates the system, initialisation sets up the base for the
 * particle count, and applyPreset then writes the table's values through the setters. The texture
 * is shared by the effects through the texture cache and decoded again only when the cache has
 * lost it. A director must exist, since the window size and the cache come from it.
 */
#include "effects/particles/ParticlePresets.h"

#include <new>

#include "effects/particles/ParticleSpotImage.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

// Both the lookup and the insertion in getBuiltInFireTexture use this key; if they differed, the
// image would be decoded for each new system.
constexpr const char* kFireTextureKey = "/__firePngData";

// One preset's values. Positions and position variances are fractions of the
// window size plus points; a rate of 0 means count / rateDivisor.
struct Preset {
    // The presets below are filled in by position, so reordering these fields or adding one in the
    // middle silently shifts the values of the presets.
    int defaultCount;
    float duration;
    Vec2 gravity;
    float speed, speedVar;
    float radialAccel, radialAccelVar;
    float tangentialAccel, tangentialAccelVar;
    float angle, angleVar;
    Vec2 positionOfWindow, positionPoints;
    Vec2 posVarOfWindow, posVarPoints;
    float life, lifeVar;
    float startSize, startSizeVar;
    // In the continuous presets that use it the divisor equals the mean life, which keeps about
    // the full count alive: kFire has 250 particles and a life of 3, so it emits about 83 per
    // second.
    float rateDivisor;  // emission rate = count / rateDivisor, unless fixedRate
    float fixedRate;    // > 0: this rate whatever the count
    Color4F startColor, startColorVar, endColor, endColorVar;
    bool additive;
    bool additiveFirst;  // the blend is set before the texture
};

constexpr Color4F kNone{0, 0, 0, 0};

// clang-format off
constexpr Preset kFire{250, -1, {0, 0}, 60, 20, 0, 0, 0, 0, 90, 10, {0.5f, 0}, {0, 60}, {0, 0}, {40, 20},
    3, 0.25f, 54, 10, 3, 0, {0.76f, 0.25f, 0.12f, 1}, kNone, {0, 0, 0, 1}, kNone, true, false};
// Life and divisor are both 3.5, so the default 1500 particles are emitted at about 429 per second
// while gravity pulls them back down.
constexpr Preset kFireworks{1500, -1, {0, -90}, 180, 50, 0, 0, 0, 0, 90, 20, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0},
    3.5f, 1, 8, 2, 3.5f, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f},
    {0.1f, 0.1f, 0.1f, 0.2f}, false, false};
// The one preset that sets its blend before the texture, so whatever setTexture does to the blend
// function stays in effect here.
constexpr Preset kSun{350, -1, {0, 0}, 20, 5, 0, 0, 0, 0, 90, 360, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0},
    1, 0.5f, 30, 10, 1, 0, {0.76f, 0.25f, 0.12f, 1}, kNone, {0, 0, 0, 1}, kNone, true, true};
// A negative radial acceleration pulls particles back to the centre while the tangential one turns
// them sideways, which bends their paths into arms.
constexpr Preset kGalaxy{200, -1, {0, 0}, 60, 10, -80, 0, 80, 0, 90, 360, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0},
    4, 1, 37, 10, 4, 0, {0.12f, 0.25f, 0.76f, 1}, kNone, {0, 0, 0, 1}, kNone, true, false};
constexpr Preset kFlower{250, -1, {0, 0}, 80, 10, -60, 0, 15, 0, 90, 360, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0},
    4, 1, 30, 10, 4, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}, kNone, true, false};
constexpr Preset kMeteor{150, -1, {-200, 200}, 15, 5, 0, 0, 0, 0, 90, 360, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0},
    2, 1, 60, 10, 2, 0, {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, {0, 0, 0, 1}, kNone, true, false};
// Speed, angle, life, size and both accelerations have no variance, so the particles follow one
// and the same path; only the colours vary.
constexpr Preset kSpiral{500, -1, {0, 0}, 150, 0, -380, 0, 45, 0, 90, 0, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0},
    12, 0, 20, 0, 12, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1},
    {0.5f, 0.5f, 0.5f, 0}, false, false};
// The divisor is the duration here, not the life: 700 / 0.1 gives 7000 per second for 0.1 seconds,
// so the whole count leaves in one burst. With another count the burst still empties it.
constexpr Preset kExplosion{700, 0.1f, {0, 0}, 70, 40, 0, 0, 0, 0, 90, 360, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0},
    5, 2, 15, 10, 0.1f, 0, {0.7f, 0.1f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0},
    {0.5f, 0.5f, 0.5f, 0}, false, false};
constexpr Preset kSmoke{200, -1, {0, 0}, 25, 10, 0, 0, 0, 0, 90, 5, {0.5f, 0}, {0, 0}, {0, 0}, {20, 0},
    4, 1, 60, 10, 4, 0, {0.8f, 0.8f, 0.8f, 1}, {0.02f, 0.02f, 0.02f, 0}, {0, 0, 0, 1}, kNone, false, false};
// Starts 10 points above the top edge with a variance of half the window width, so flakes enter
// along the full width. The fixed rate of 10 does not grow with the count, and the divisor of 0 is
// never used.
constexpr Preset kSnow{700, -1, {0, -1}, 5, 1, 0, 1, 0, 1, -90, 5, {0.5f, 1}, {0, 10}, {0.5f, 0}, {0, 0},
    45, 15, 10, 5, 0, 10, {1, 1, 1, 1}, kNone, {1, 1, 1, 0}, kNone, false, false};
constexpr Preset kRain{1000, -1, {10, -10}, 130, 30, 0, 1, 0, 1, -90, 5, {0.5f, 1}, {0, 0}, {0.5f, 0}, {0, 0},
    4.5f, 0, 4, 2, 0, 20, {0.7f, 0.8f, 1, 1}, kNone, {0.7f, 0.8f, 1, 0.5f}, kNone, false, false};
// clang-format on

// The preset's values on a system freshly initialised for `count` particles.
void applyPreset(ParticleSystemQuad* system, const Preset& preset, int count) {
    // Either this call or the one at the end runs, so the blend is set once, before or after the
    // texture.
    if (preset.additiveFirst) system->setBlendAdditive(preset.additive);
    system->setDuration(preset.duration);
    system->setEmitterMode(ParticleSystem::Mode::GRAVITY);
    system->setGravity(preset.gravity);
    system->setSpeed(preset.speed);
    system->setSpeedVar(preset.speedVar);
    system->setRadialAccel(preset.radialAccel);
    system->setRadialAccelVar(preset.radialAccelVar);
    system->setTangentialAccel(preset.tangentialAccel);
    system->setTangentialAccelVar(preset.tangentialAccelVar);
    system->setAngle(preset.angle);
    system->setAngleVar(preset.angleVar);
    // The window as it is now: a later design resolution does not move the preset.
    const Size window = Director::getInstance()->getWinSize();
    // Fraction first, then points: in a window of 480 by 320, kFire lands at x 480 * 0.5 = 240 and
    // y 0 + 60 = 60.
    system->setPosition(window.width * preset.positionOfWindow.x + preset.positionPoints.x,
                        window.height * preset.positionOfWindow.y + preset.positionPoints.y);
    system->setPosVar({window.width * preset.posVarOfWindow.x + preset.posVarPoints.x,
                       window.height * preset.posVarOfWindow.y + preset.posVarPoints.y});
    system->setLife(preset.life);
    system->setLifeVar(preset.lifeVar);
    system->setStartSize(preset.startSize);
    system->setStartSizeVar(preset.startSizeVar);
    // An end size of -1 is the particle system's mark for keeping the start size, so particles do
    // not shrink or grow.
    system->setEndSize(-1.0f);
    // The conditional skips the division for presets with a fixed rate, whose divisor is 0. The
    // count is the one requested, not the default, so density follows it.
    system->setEmissionRate(preset.fixedRate > 0 ? preset.fixedRate : static_cast<float>(count) / preset.rateDivisor);
    system->setStartColor(preset.startColor);
    system->setStartColorVar(preset.startColorVar);
    system->setEndColor(preset.endColor);
    system->setEndColorVar(preset.endColorVar);
    system->setStartSpin(0.0f);
    system->setStartSpinVar(0.0f);
    system->setEndSpin(0.0f);
    system->setEndSpinVar(0.0f);
    system->setPositionType(ParticleSystem::PositionType::FREE);
    // If the texture cannot be made the system keeps what it had, and the preset still counts as
    // initialised.
    if (Texture2D* texture = getBuiltInFireTexture()) system->setTexture(texture);
    if (!preset.additiveFirst) system->setBlendAdditive(preset.additive);
}

// Takes over the single reference from new: on success the autorelease pool gets it, on failure it
// is dropped here. A failed allocation arrives as null and comes back as null.
template <class System>
System* created(System* system, bool initialised) {
    if (system && initialised) {
        system->autorelease();
        return system;
    }
    if (system) system->release();
    return nullptr;
}

}  // namespace

Texture2D* getBuiltInFireTexture() {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (!cache) return nullptr;
    // The usual path once a first preset has been made; the decoding below runs only on a miss.
    if (Texture2D* texture = cache->getTextureForKey(kFireTextureKey)) return texture;
    auto* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Texture2D* texture = nullptr;
    if (image->initWithImageData(particleSpotPng(), particleSpotPngLength())) {
        texture = cache->addImage(image, kFireTextureKey);
    }
    // Runs whether or not decoding worked, since this function owns the image; after a failed
    // decode the texture returned is still null.
    image->release();
    return texture;
}

// init goes through initWithTotalParticles, so both ways of creating a system apply the same
// values. The base call is qualified with its class because an unqualified one would call the
// override again without end. The values are applied only after the base has succeeded.
#define STAGE2D_DEFINE_PARTICLE_PRESET(Name, values)                                         \
    Name* Name::create() {                                                                   \
        auto* system = new (std::nothrow) Name();                                            \
        return created(system, system && system->init());                                    \
    }                                                                                        \
    Name* Name::createWithTotalParticles(int numberOfParticles) {                            \
        auto* system = new (std::nothrow) Name();                                            \
        return created(system, system && system->initWithTotalParticles(numberOfParticles)); \
    }                                                                                        \
    bool Name::init() { return initWithTotalParticles(values.defaultCount); }                \
    bool Name::initWithTotalParticles(int numberOfParticles) {                               \
        if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) return false;    \
        applyPreset(this, values, numberOfParticles);                                        \
        return true;                                                                         \
    }

// A new effect needs three things: a constant above, a line here and its class declaration in the
// header.
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleFire, kFire)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleFireworks, kFireworks)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleSun, kSun)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleGalaxy, kGalaxy)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleFlower, kFlower)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleMeteor, kMeteor)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleSpiral, kSpiral)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleExplosion, kExplosion)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleSmoke, kSmoke)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleSnow, kSnow)
STAGE2D_DEFINE_PARTICLE_PRESET(ParticleRain, kRain)

#undef STAGE2D_DEFINE_PARTICLE_PRESET

}  // namespace stage2d
