#pragma once

#include <string>

#include "effects/particles/ParticleData.h"
#include "foundation/base/Protocols.h"
#include "foundation/base/Types.h"
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "scene/node/Node.h"

namespace stage2d {

class ParticleBatchNode;
class Texture2D;

// A node that emits, moves and retires a pool of particles. The emitter adds
// particles at its emission rate while active, and every frame ages, removes,
// moves and recolours the live ones in one of two modes: GRAVITY (a velocity
// with gravity, radial and tangential acceleration) or RADIUS (an angle and a
// radius around the emit origin). Live particles always fill slots
// 0 .. count - 1: a dead one is replaced by the last live one.
//
// This class simulates but draws nothing; ParticleSystemQuad turns the
// particles into quads, drawn by itself or through a ParticleBatchNode.
// Parameters come from the setters (which take any value), from a property
// list (initWithFile, initWithDictionary) or from a preset.
//
// Counts are kept within the allocation whatever the callers ask: a live count
// never leaves 0 .. allocated slots, whatever the total, the count factor, the
// emission rate or a direct addParticles say.
//
// While entered in a running scene the system updates itself every frame and
// is listed by getAllParticleSystems. Main thread only.
class ParticleSystem : public Node, public TextureProtocol, public PlayableProtocol {
public:
    enum class Mode { GRAVITY = 0, RADIUS = 1 };
    enum class PositionType { FREE = 0, RELATIVE = 1, GROUPED = 2 };

    // Autoreleased, or null when the initialiser fails (a missing or unreadable
    // property list, a bad emitter type or texture data, no memory).
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithTotalParticles(int numberOfParticles);

    // The systems entered in a running scene, in the order they entered.
    static Vector<ParticleSystem*>& getAllParticleSystems();
    // Scales every system's live-particle maximum (never beyond its allocation).
    static void setTotalParticleCountFactor(float factor);

    // Only the constructor: no particle storage until an initialiser runs.
    ParticleSystem();

    // 150 particles.
    bool init() override;
    // Property lists: the file through the file system layer; a dictionary
    // whose relative texture names resolve against `dirname` (ending in "/").
    // Reading a key the map lacks adds it with an empty value.
    bool initWithFile(const std::string& plistFile);
    bool initWithDictionary(ValueMap& dictionary);
    bool initWithDictionary(ValueMap& dictionary, const std::string& dirname);

    // Appends `count` particles (clamped to the free slots; a negative count
    // drops that many of the last ones, never below none).
    void addParticles(int count);
    void stopSystem();
    // Restarts the clock; every live particle dies in the next update.
    void resetSystem();
    bool isFull() const;

    // --- virtual operations, in the order of the class's table -----------------
    virtual void updateParticleQuads() {}
    virtual void postStep() {}
    virtual void updateWithNoTime() { update(0.0f); }
    virtual bool isAutoRemoveOnFinish() const { return _isAutoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool value) { _isAutoRemoveOnFinish = value; }
    virtual const Vec2& getGravity() { return _gravity; }
    virtual void setGravity(const Vec2& gravity) { _gravity = gravity; }
    virtual float getSpeed() const { return _speed; }
    virtual void setSpeed(float speed) { _speed = speed; }
    virtual float getSpeedVar() const { return _speedVar; }
    virtual void setSpeedVar(float speedVar) { _speedVar = speedVar; }
    virtual float getTangentialAccel() const { return _tangentialAccel; }
    virtual void setTangentialAccel(float t) { _tangentialAccel = t; }
    virtual float getTangentialAccelVar() const { return _tangentialAccelVar; }
    virtual void setTangentialAccelVar(float t) { _tangentialAccelVar = t; }
    virtual float getRadialAccel() const { return _radialAccel; }
    virtual void setRadialAccel(float t) { _radialAccel = t; }
    virtual float getRadialAccelVar() const { return _radialAccelVar; }
    virtual void setRadialAccelVar(float t) { _radialAccelVar = t; }
    virtual bool getRotationIsDir() const { return _rotationIsDir; }
    virtual void setRotationIsDir(bool t) { _rotationIsDir = t; }
    virtual float getStartRadius() const { return _startRadius; }
    virtual void setStartRadius(float startRadius) { _startRadius = startRadius; }
    virtual float getStartRadiusVar() const { return _startRadiusVar; }
    virtual void setStartRadiusVar(float startRadiusVar) { _startRadiusVar = startRadiusVar; }
    virtual float getEndRadius() const { return _endRadius; }
    virtual void setEndRadius(float endRadius) { _endRadius = endRadius; }
    virtual float getEndRadiusVar() const { return _endRadiusVar; }
    virtual void setEndRadiusVar(float endRadiusVar) { _endRadiusVar = endRadiusVar; }
    virtual float getRotatePerSecond() const { return _rotatePerSecond; }
    virtual void setRotatePerSecond(float degrees) { _rotatePerSecond = degrees; }
    virtual float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float degrees) { _rotatePerSecondVar = degrees; }
    virtual bool isActive() const { return _isActive; }
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool value);
    virtual ParticleBatchNode* getBatchNode() const { return _batchNode; }
    // The batch node holds its children and draws their ranges: one that is
    // not the system's parent is refused with a log line, as the system does
    // not hold it and would write into its atlas after it went.
    virtual void setBatchNode(ParticleBatchNode* batchNode);
    virtual int getTotalParticles() const { return _totalParticles; }
    // Here at most the allocation (a larger value is clamped, with a log line).
    virtual void setTotalParticles(int totalParticles);
    // The most particles one system holds. Every particle costs about 115
    // bytes of arrays and a step each frame: a million is twenty times the
    // largest system the benchmarks drive and still about 115 MB, while the
    // counts a property list or a script may ask for (tens of millions) would
    // take gigabytes and seconds to allocate.
    static constexpr int kMaxParticles = 1000000;
    // Whether a pool of `count` particles is within kMaxParticles; logs the
    // refusal otherwise.
    static bool particleCountAllowed(int count);
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void start() override { resetSystem(); }
    void stop() override { stopSystem(); }
    // New arrays for `numberOfParticles`; the live particles of an earlier
    // initialisation are gone. More than kMaxParticles is refused (false) and
    // changes nothing.
    virtual bool initWithTotalParticles(int numberOfParticles);
    virtual bool isPaused() const { return _paused; }
    virtual void pauseEmissions() { _paused = true; }
    virtual void resumeEmissions() { _paused = false; }
    virtual void updateBlendFunc();

    // --- node overrides ------------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void setOpacityModifyRGB(bool value) override { _opacityModifyRGB = value; }
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    // --- plain accessors -------------------------------------------------------------
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& pos) { _sourcePosition = pos; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& pos) { _posVar = pos; }
    float getLife() const { return _life; }
    void setLife(float life) { _life = life; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float lifeVar) { _lifeVar = lifeVar; }
    float getAngle() const { return _angle; }
    void setAngle(float angle) { _angle = angle; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float angleVar) { _angleVar = angleVar; }
    Mode getEmitterMode() const { return _emitterMode; }
    void setEmitterMode(Mode mode) { _emitterMode = mode; }
    float getStartSize() const { return _startSize; }
    void setStartSize(float startSize) { _startSize = startSize; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float sizeVar) { _startSizeVar = sizeVar; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float endSize) { _endSize = endSize; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float sizeVar) { _endSizeVar = sizeVar; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& color) { _startColor = color; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& color) { _startColorVar = color; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& color) { _endColor = color; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& color) { _endColorVar = color; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float spin) { _startSpin = spin; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float pinVar) { _startSpinVar = pinVar; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float endSpin) { _endSpin = endSpin; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float endSpinVar) { _endSpinVar = endSpinVar; }
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float rate) { _emissionRate = rate; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    int getAtlasIndex() const { return _atlasIndex; }
    // Inside a batch node, a range that would leave the atlas is refused (log line).
    void setAtlasIndex(int index);
    int getParticleCount() const { return _particleCount; }
    const std::string& getResourceFile() const { return _plistFile; }
    const std::string& getConfigName() const { return _configName; }
    int getYCoordFlipped() const { return _yCoordFlipped; }
    const ParticleData& getParticleData() const { return _particleData; }
    int getAllocatedParticles() const { return _allocatedParticles; }

protected:
    // The batch node numbers its children's ranges.
    friend class ParticleBatchNode;

    ~ParticleSystem() override;

    // The emit origin of new particles and the reference point of the drawn
    // ones: the node's origin in the world (FREE), its position (RELATIVE), or
    // (0, 0).
    Vec2 currentOrigin() const;
    // Hides the batch-atlas quad of a slot that left the live range.
    void hideSlot(int slot);
    // Sets the live count, hiding the quads of the slots it gives up.
    void shrinkLiveRange(int count);
    // False (with a log line) for a batch node that is not the parent.
    bool acceptsBatchNode(const ParticleBatchNode* batchNode) const;

    bool _isAutoRemoveOnFinish = false;
    std::string _plistFile;
    float _elapsed = 0.0f;
    Vec2 _gravity;
    float _speed = 0.0f;
    float _speedVar = 0.0f;
    float _tangentialAccel = 0.0f;
    float _tangentialAccelVar = 0.0f;
    float _radialAccel = 0.0f;
    float _radialAccelVar = 0.0f;
    bool _rotationIsDir = false;
    float _startRadius = 0.0f;
    float _startRadiusVar = 0.0f;
    float _endRadius = 0.0f;
    float _endRadiusVar = 0.0f;
    float _rotatePerSecond = 0.0f;
    float _rotatePerSecondVar = 0.0f;
    ParticleData _particleData;
    std::string _configName;
    float _emitCounter = 0.0f;
    ParticleBatchNode* _batchNode = nullptr;
    int _atlasIndex = 0;
    int _allocatedParticles = 0;
    bool _isActive = true;
    int _particleCount = 0;
    float _duration = 0.0f;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 0.0f;
    float _lifeVar = 0.0f;
    float _angle = 0.0f;
    float _angleVar = 0.0f;
    Mode _emitterMode = Mode::GRAVITY;
    float _startSize = 0.0f;
    float _startSizeVar = 0.0f;
    float _endSize = 0.0f;
    float _endSizeVar = 0.0f;
    Color4F _startColor;
    Color4F _startColorVar;
    Color4F _endColor;
    Color4F _endColorVar;
    float _startSpin = 0.0f;
    float _startSpinVar = 0.0f;
    float _endSpin = 0.0f;
    float _endSpinVar = 0.0f;
    float _emissionRate = 0.0f;
    int _totalParticles = 0;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _opacityModifyRGB = false;
    int _yCoordFlipped = 1;
    PositionType _positionType = PositionType::FREE;
    bool _paused = false;

private:
    // The live-particle maximum of an update: the total scaled by the count
    // factor, within the allocation.
    int emissionMaximum() const;
    // The slots particles may live in.
    int slotLimit() const;
    void emit(float dt);
    void removeDeadParticles(bool& removedItself);
    void move(float dt);
};

}  // namespace stage2d
