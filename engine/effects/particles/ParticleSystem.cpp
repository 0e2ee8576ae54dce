/*
 * Simulates an emitter whose particles live in parallel arrays, one slot index per particle. An
 * initialiser allocates the arrays and resets the emitter; after that, update drives each frame:
 * it emits new particles, ages the live ones, fills the gaps the dead leave, moves the rest and
 * hands over to the updateParticleQuads and postStep hooks. Those steps share _particleCount,
 * which bounds the live slots, and rely on their order, because removal must come before movement
 * and may end the system's own life. In a batch node, slots given up also have their atlas quads
 * hidden.
 */
#include "effects/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "effects/particles/ParticleBatchNode.h"
#include "effects/particles/ParticleRandom.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr int kDefaultParticles = 150;

// Shared by all systems and read at each emission, so a change also affects systems already
// running.
float g_totalParticleCountFactor = 1.0f;

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

}  // namespace

// --- creation --------------------------------------------------------------------------

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* system = new (std::nothrow) ParticleSystem();
    if (system && system->initWithFile(plistFile)) {
        system->autorelease();
        return system;
    }
    if (system) system->release();
    return nullptr;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int numberOfParticles) {
    auto* system = new (std::nothrow) ParticleSystem();
    if (system && system->initWithTotalParticles(numberOfParticles)) {
        system->autorelease();
        return system;
    }
    if (system) system->release();
    return nullptr;
}

Vector<ParticleSystem*>& ParticleSystem::getAllParticleSystems() {
    // Never destroyed: systems still listed at exit are not released after the
    // scene graph they belong to is gone.
    static auto* systems = new Vector<ParticleSystem*>();
    return *systems;
}

void ParticleSystem::setTotalParticleCountFactor(float factor) { g_totalParticleCountFactor = factor; }

ParticleSystem::ParticleSystem() = default;

// The texture is the one object released here, matching the retain in setTexture. The batch node
// is a plain pointer on which this class takes no reference.
ParticleSystem::~ParticleSystem() {
    _particleData.release();
    if (_texture) _texture->release();
}

bool ParticleSystem::init() { return initWithTotalParticles(kDefaultParticles); }

bool ParticleSystem::particleCountAllowed(int count) {
    if (count <= kMaxParticles) return true;
    log("Particle system: %d particles are more than the %d a system holds; refused", count, kMaxParticles);
    return false;
}

bool ParticleSystem::initWithTotalParticles(int numberOfParticles) {
    // Tested before anything is touched, so a refused count leaves the earlier pool running as it
    // was. A negative count passes this test and fails at the allocation below.
    if (!particleCountAllowed(numberOfParticles)) return false;
    _totalParticles = numberOfParticles;
    _particleData.release();
    // The arrays are new and hold nothing yet: so does the live range.
    _particleCount = 0;
    // Stays zero until the allocation succeeds, so after a failure addParticles finds no slots to
    // write to.
    _allocatedParticles = 0;
    if (!_particleData.init(numberOfParticles)) {
        log("Particle system: no arrays for %d particles (a negative count or no memory)", numberOfParticles);
        return false;
    }
    _allocatedParticles = numberOfParticles;
    if (_batchNode) {
        for (int i = 0; i < _totalParticles; ++i) _particleData.atlasIndex[i] = static_cast<unsigned int>(i);
    }
    // These defaults overwrite earlier settings, which is why initWithDictionary calls this method
    // first and applies the list's blend function and mode afterwards.
    _isActive = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _positionType = PositionType::FREE;
    _emitterMode = Mode::GRAVITY;
    _isAutoRemoveOnFinish = false;
    return true;
}

// --- emitter control -------------------------------------------------------------------

void ParticleSystem::stopSystem() {
    // Only emission ends here: particles already alive keep ageing and moving in update until they
    // die. Clearing the counter keeps unspent emission time out of a later restart.
    _isActive = false;
    _elapsed = _duration;
    _emitCounter = 0.0f;
}

void ParticleSystem::resetSystem() {
    _isActive = true;
    _elapsed = 0.0f;
    // Lifetimes are zeroed instead of the count, so the particles leave through
    // removeDeadParticles, which also hides their quads in a batch atlas.
    for (int i = 0; i < _particleCount; ++i) _particleData.timeToLive[i] = 0.0f;
}

bool ParticleSystem::isFull() const { return _particleCount == _totalParticles; }

void ParticleSystem::setTotalParticles(int totalParticles) {
    // The arrays are never resized here. Lowering the total below the live count removes nothing
    // at once; the next emission sees negative room and drops the surplus.
    if (totalParticles > _allocatedParticles || totalParticles < 0) {
        log("Particle system: %d particles do not fit the %d allocated; keeping it within them", totalParticles,
            _allocatedParticles);
        totalParticles = std::clamp(totalParticles, 0, _allocatedParticles);
    }
    _totalParticles = totalParticles;
}

void ParticleSystem::setAtlasIndex(int index) {
    if (_batchNode && !_batchNode->holdsRange(index, _totalParticles)) {
        log("Particle system: atlas index %d leaves the batch node's atlas", index);
        return;
    }
    _atlasIndex = index;
}

bool ParticleSystem::acceptsBatchNode(const ParticleBatchNode* batchNode) const {
    if (batchNode == nullptr || batchNode == _batchNode || getParent() == batchNode) return true;
    log("Particle system: a batch node that does not hold the system as its child is refused");
    return false;
}

void ParticleSystem::setBatchNode(ParticleBatchNode* batchNode) {
    if (_batchNode == batchNode || !acceptsBatchNode(batchNode)) return;
    _batchNode = batchNode;
    // Without arrays there is nothing to number yet; initWithTotalParticles does it once they
    // exist. The numbers are slot indices from 0, and the system's place in the atlas is kept
    // apart in _atlasIndex.
    if (batchNode && _particleData.atlasIndex) {
        const int numbered = std::min(_totalParticles, _allocatedParticles);
        for (int i = 0; i < numbered; ++i) _particleData.atlasIndex[i] = static_cast<unsigned int>(i);
    }
}

// --- blending and texture ----------------------------------------------------------------

void ParticleSystem::setTexture(Texture2D* texture) {
    if (_texture == texture) return;
    // The system holds one reference to its current texture. The blend update comes last because
    // it reads the new _texture.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    updateBlendFunc();
}

void ParticleSystem::updateBlendFunc() {
    if (!_texture) return;
    _opacityModifyRGB = false;
    // Only the premultiplied blend function is matched to the texture; another choice is kept and
    // leaves the opacity flag false. The change to the non-premultiplied function is one way: a
    // later premultiplied texture does not bring the old one back here.
    if (_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
        if (_texture->hasPremultipliedAlpha()) {
            _opacityModifyRGB = true;
        } else {
            _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        }
    }
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc) {
    if (_blendFunc == blendFunc) return;
    _blendFunc = blendFunc;
    updateBlendFunc();
}

bool ParticleSystem::isBlendAdditive() const { return _blendFunc == BlendFunc::ADDITIVE; }

void ParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        _blendFunc = BlendFunc::ADDITIVE;
    } else if (_texture && !_texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    } else {
        // Also the choice while there is no texture; setTexture then runs updateBlendFunc, which
        // corrects it if the texture turns out not to be premultiplied.
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    }
}

// --- scene life cycle --------------------------------------------------------------------

void ParticleSystem::onEnter() {
    Node::onEnter();
    // An enter handler that took the system out again has had it leave
    // already: updated and listed now, it would emit while out of the tree and
    // stay listed (and so never be freed), as no exit would come to undo it.
    if (!isRunning()) return;
    scheduleUpdateWithPriority(1);
    getAllParticleSystems().pushBack(this);
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
    // Comes last because the list holds a reference: dropping it may free the system, so no member
    // is used afterwards.
    getAllParticleSystems().eraseObject(this);
}

// --- emission ----------------------------------------------------------------------------

Vec2 ParticleSystem::currentOrigin() const {
    switch (_positionType) {
        case PositionType::FREE:
            return convertToWorldSpace(Vec2::ZERO);
        case PositionType::RELATIVE:
            return _position;
        // For GROUPED the origin is constant, so the start positions stored at birth carry no
        // trace of where the node was.
        default:
            return Vec2::ZERO;
    }
}

void ParticleSystem::hideSlot(int slot) {
    // Only quads of the system's own range: the others belong to its neighbours.
    if (_batchNode && slot >= 0 && slot < _totalParticles) _batchNode->disableParticle(_atlasIndex + slot);
}

void ParticleSystem::shrinkLiveRange(int count) {
    while (_particleCount > count) {
        // Decremented first, so the count is itself the index of the slot given up: going from 5
        // to 3 hides slots 4 and 3. A count at or above the present one changes nothing.
        --_particleCount;
        hideSlot(_particleCount);
    }
}

void ParticleSystem::addParticles(int count) {
    // A pause blocks negative counts too, so no particles are dropped through here while paused.
    if (_paused) return;
    // One sequence serves all the loops below, so reordering them, or adding a draw, changes every
    // later value for the same seed.
    ParticleRandom random(static_cast<uint32_t>(std::rand()));
    const int start = _particleCount;
    // Within the allocated slots whatever the caller asks: a negative count
    // drops that many of the last particles, but never more than there are.
    const int limit = slotLimit();
    // With 148 live of 150 slots, a request for 10 is cut to 2 and ends at 150; with 3 live, -5
    // becomes -3 and ends at 0. If a lowered total puts the limit below start, the inner maximum
    // of 0 and the outer bound of start keep both clamp ranges valid.
    const int end =
        std::clamp(start + std::clamp(count, -start, std::max(0, limit - start)), 0, std::max(start, limit));
    if (end <= start) {
        shrinkLiveRange(end);
        return;
    }
    _particleCount = end;
    ParticleData& p = _particleData;

    // Drawn first because the deltas below divide by it. A lifetime of 0 makes those deltas
    // infinite or NaN, but with a dt of 0 or more, update removes such a particle before move
    // reads them.
    for (int i = start; i < end; ++i) p.timeToLive[i] = std::max(0.0f, random.around(_life, _lifeVar));
    for (int i = start; i < end; ++i) p.posX[i] = random.around(_sourcePosition.x, _posVar.x);
    for (int i = start; i < end; ++i) p.posY[i] = random.around(_sourcePosition.y, _posVar.y);

    // Start colours, then the end colours parked in the deltas.
    for (int i = start; i < end; ++i) p.colorR[i] = clamp01(random.around(_startColor.r, _startColorVar.r));
    for (int i = start; i < end; ++i) p.colorG[i] = clamp01(random.around(_startColor.g, _startColorVar.g));
    for (int i = start; i < end; ++i) p.colorB[i] = clamp01(random.around(_startColor.b, _startColorVar.b));
    for (int i = start; i < end; ++i) p.colorA[i] = clamp01(random.around(_startColor.a, _startColorVar.a));
    for (int i = start; i < end; ++i) p.deltaColorR[i] = clamp01(random.around(_endColor.r, _endColorVar.r));
    for (int i = start; i < end; ++i) p.deltaColorG[i] = clamp01(random.around(_endColor.g, _endColorVar.g));
    for (int i = start; i < end; ++i) p.deltaColorB[i] = clamp01(random.around(_endColor.b, _endColorVar.b));
    for (int i = start; i < end; ++i) p.deltaColorA[i] = clamp01(random.around(_endColor.a, _endColorVar.a));
    // The parked end colour becomes a change per second: from 1.0 to 0.2 over a life of 2 seconds
    // gives -0.4.
    for (int i = start; i < end; ++i) p.deltaColorR[i] = (p.deltaColorR[i] - p.colorR[i]) / p.timeToLive[i];
    for (int i = start; i < end; ++i) p.deltaColorG[i] = (p.deltaColorG[i] - p.colorG[i]) / p.timeToLive[i];
    for (int i = start; i < end; ++i) p.deltaColorB[i] = (p.deltaColorB[i] - p.colorB[i]) / p.timeToLive[i];
    for (int i = start; i < end; ++i) p.deltaColorA[i] = (p.deltaColorA[i] - p.colorA[i]) / p.timeToLive[i];

    for (int i = start; i < end; ++i) p.size[i] = std::max(0.0f, random.around(_startSize, _startSizeVar));
    // An end size of exactly -1 means that the particle keeps its start size.
    if (_endSize != -1.0f) {
        for (int i = start; i < end; ++i) {
            const float endSize = std::max(0.0f, random.around(_endSize, _endSizeVar));
            p.deltaSize[i] = (endSize - p.size[i]) / p.timeToLive[i];
        }
    } else {
        for (int i = start; i < end; ++i) p.deltaSize[i] = 0.0f;
    }

    for (int i = start; i < end; ++i) p.rotation[i] = random.around(_startSpin, _startSpinVar);
    for (int i = start; i < end; ++i) {
        const float endSpin = random.around(_endSpin, _endSpinVar);
        p.deltaRotation[i] = (endSpin - p.rotation[i]) / p.timeToLive[i];
    }

    const Vec2 origin = currentOrigin();
    for (int i = start; i < end; ++i) p.startPosX[i] = origin.x;
    for (int i = start; i < end; ++i) p.startPosY[i] = origin.y;

    // Only the current mode's arrays are filled, so particles already alive when the mode is
    // changed were given no values here for the new one.
    if (_emitterMode == Mode::GRAVITY) {
        for (int i = start; i < end; ++i) p.radialAccel[i] = random.around(_radialAccel, _radialAccelVar);
        for (int i = start; i < end; ++i) p.tangentialAccel[i] = random.around(_tangentialAccel, _tangentialAccelVar);
        for (int i = start; i < end; ++i) {
            const float a = random.around(_angle, _angleVar) * kDegreesToRadians;
            const float s = random.around(_speed, _speedVar);
            // The direction is a velocity, not a unit vector: an angle of 90 degrees and a speed
            // of 100 give about (0, 100).
            p.dirX[i] = std::cos(a) * s;
            p.dirY[i] = std::sin(a) * s;
            // Replaces the start spin drawn above, while deltaRotation still comes from the spin
            // settings and keeps turning the particle. A heading of (0, 1) gives -90 degrees.
            if (_rotationIsDir) p.rotation[i] = -std::atan2(p.dirY[i], p.dirX[i]) * kRadiansToDegrees;
        }
    } else {
        for (int i = start; i < end; ++i) p.radius[i] = random.around(_startRadius, _startRadiusVar);
        for (int i = start; i < end; ++i) p.angle[i] = random.around(_angle, _angleVar) * kDegreesToRadians;
        for (int i = start; i < end; ++i) {
            p.angularSpeed[i] = random.around(_rotatePerSecond, _rotatePerSecondVar) * kDegreesToRadians;
        }
        // As with the size, -1 keeps the start radius. Otherwise a radius going from 100 to 0 over
        // 4 seconds changes by -25 per second.
        if (_endRadius != -1.0f) {
            for (int i = start; i < end; ++i) {
                const float endRadius = random.around(_endRadius, _endRadiusVar);
                p.deltaRadius[i] = (endRadius - p.radius[i]) / p.timeToLive[i];
            }
        } else {
            for (int i = start; i < end; ++i) p.deltaRadius[i] = 0.0f;
        }
    }
}

// --- the frame step ------------------------------------------------------------------------

int ParticleSystem::emissionMaximum() const {
    const int scaled = saturateToInt32(static_cast<double>(_totalParticles) * g_totalParticleCountFactor);
    // With a total of 100, 150 slots allocated and a factor of 2, the scaled 200 is cut to 150 for
    // a system drawing alone and to 100 for a batched one.
    return std::clamp(scaled, 0, slotLimit());
}

int ParticleSystem::slotLimit() const {
    // A batched system owns only its range of the batch atlas.
    return _batchNode ? std::min(_totalParticles, _allocatedParticles) : _allocatedParticles;
}

void ParticleSystem::emit(float dt) {
    // Seconds per particle: an emission rate of 50 gives 0.02, so 0.1 seconds in the counter ask
    // for about 5 particles.
    const float rate = 1.0f / _emissionRate;
    const int maximum = emissionMaximum();
    // Time is saved up only while there is room, so a pool that stays full does not build up a
    // burst for when slots come free.
    if (_particleCount < maximum) {
        _emitCounter += dt;
        if (_emitCounter < 0.0f) _emitCounter = 0.0f;
    }
    // Negative when the maximum has fallen below the live count: 100 live against a maximum of 60
    // gives -40, and addParticles drops the last 40.
    const double room = static_cast<double>(maximum) - _particleCount;
    const double quotient = static_cast<double>(_emitCounter / rate);
    // An infinite emission rate, such as a list with a lifespan of 0 produces, makes the interval
    // 0. Dividing by it gives infinity, or NaN when the counter is 0 as well, and both fill the
    // room.
    double wanted = std::isnan(quotient) ? room : std::min(quotient, room);
    // A negative rate asks for no particles; only a lowered total takes some away.
    if (quotient < 0.0) wanted = std::min(0.0, room);
    const int emitCount = saturateToInt32(wanted);
    addParticles(emitCount);
    // Charged even when addParticles returned early for a pause, so the paused time is not made up
    // on resuming.
    _emitCounter -= rate * static_cast<float>(emitCount);

    _elapsed = std::max(0.0f, _elapsed + dt);
    // A duration of -1 never ends. The test follows the emission, so even a duration of 0 gets one
    // round of particles before the system stops.
    if (_duration != -1.0f && _elapsed > _duration) stopSystem();
}

void ParticleSystem::removeDeadParticles(bool& removedItself) {
    ParticleData& p = _particleData;
    for (int i = 0; i < _particleCount; ++i) {
        // Written as a negation so that a NaN lifetime counts as alive, in agreement with the loop
        // below.
        if (!(p.timeToLive[i] <= 0.0f)) continue;
        // Dead particles at the end go first, so the one moved into slot i lives.
        while (_particleCount - 1 > i && p.timeToLive[_particleCount - 1] <= 0.0f) shrinkLiveRange(_particleCount - 1);
        // With lifetimes 0, 3 and -1, slot 2 is dropped first, then slot 1 is copied into slot 0
        // and one particle is left. When slot i is itself the last, the copy is onto itself.
        p.copyParticle(i, _particleCount - 1);
        shrinkLiveRange(_particleCount - 1);
        // Reached only when a death empties the pool, so a system that has not emitted yet is not
        // removed.
        if (_particleCount == 0 && _isAutoRemoveOnFinish) {
            unscheduleUpdate();
            // This may free the system. The flag belongs to the caller and no member is touched
            // after this call, here or in update.
            if (_parent) _parent->removeChild(this, true);
            removedItself = true;
            return;
        }
    }
}

void ParticleSystem::move(float dt) {
    ParticleData& p = _particleData;
    const int count = _particleCount;
    // A factor on the movement: it scales both axes in gravity mode but only y in radius mode.
    const float flip = static_cast<float>(_yCoordFlipped);
    if (_emitterMode == Mode::GRAVITY) {
        for (int i = 0; i < count; ++i) {
            float radialX = 0.0f;
            float radialY = 0.0f;
            const float x = p.posX[i];
            const float y = p.posY[i];
            // The radial direction points away from (0, 0) of the particle coordinates, not from
            // the source position. At that point, or too near it to divide, there is no direction
            // and only gravity acts.
            if (x != 0.0f || y != 0.0f) {
                const float length = std::sqrt(x * x + y * y);
                if (length >= 2e-37f) {
                    radialX = x / length;
                    radialY = y / length;
                }
            }
            // The radial direction turned a quarter counterclockwise: (1, 0) becomes (0, 1).
            const float tangentialX = -radialY;
            const float tangentialY = radialX;
            // Velocity changes before position, so the new velocity already counts in this step:
            // from rest, a gravity of -100 and a dt of 0.1 give a velocity of -10 and a move of
            // -1.
            p.dirX[i] += (radialX * p.radialAccel[i] + tangentialX * p.tangentialAccel[i] + _gravity.x) * dt;
            p.dirY[i] += (radialY * p.radialAccel[i] + tangentialY * p.tangentialAccel[i] + _gravity.y) * dt;
            p.posX[i] += p.dirX[i] * dt * flip;
            p.posY[i] += p.dirY[i] * dt * flip;
        }
    } else {
        for (int i = 0; i < count; ++i) p.angle[i] += p.angularSpeed[i] * dt;
        for (int i = 0; i < count; ++i) p.radius[i] += p.deltaRadius[i] * dt;
        // The position is rebuilt from angle and radius, replacing the one drawn at birth. Angle 0
        // with radius 10 lies at (-10, 0).
        for (int i = 0; i < count; ++i) p.posX[i] = -std::cos(p.angle[i]) * p.radius[i];
        for (int i = 0; i < count; ++i) p.posY[i] = -std::sin(p.angle[i]) * p.radius[i] * flip;
    }

    for (int i = 0; i < count; ++i) p.colorR[i] += p.deltaColorR[i] * dt;
    for (int i = 0; i < count; ++i) p.colorG[i] += p.deltaColorG[i] * dt;
    for (int i = 0; i < count; ++i) p.colorB[i] += p.deltaColorB[i] * dt;
    for (int i = 0; i < count; ++i) p.colorA[i] += p.deltaColorA[i] * dt;
    // Kept from going negative, as at birth.
    for (int i = 0; i < count; ++i) p.size[i] = std::max(0.0f, p.size[i] + p.deltaSize[i] * dt);
    for (int i = 0; i < count; ++i) p.rotation[i] += p.deltaRotation[i] * dt;
}

void ParticleSystem::update(float dt) {
    // With a rate of 0 emit is skipped altogether, so the elapsed time stands still as well and
    // the duration cannot end the system.
    if (_isActive && _emissionRate != 0.0f) emit(dt);

    // Particles emitted just above are aged and moved in the same frame.
    for (int i = 0; i < _particleCount; ++i) _particleData.timeToLive[i] -= dt;

    bool removedItself = false;
    removeDeadParticles(removedItself);
    // The system may no longer exist here, so nothing of it may be used.
    if (removedItself) return;

    move(dt);
    updateParticleQuads();
    // The quads are updated even while hidden or batched; only this last hook is kept for a
    // visible system that draws by itself.
    if (_visible && !_batchNode) postStep();
}

}  // namespace stage2d
