#pragma once

#include <cstdint>
#include <string>

#include "foundation/base/Ref.h"
#include "foundation/base/Vector.h"
#include "foundation/math/Rect.h"
#include "scene/sprite/AnimationFrame.h"

namespace stage2d {

class SpriteFrame;
class Texture2D;

// A frame animation: steps (animation frames, retained) shown in order, the
// length of one delay unit in seconds, how many times the sequence plays, and
// whether the player puts the sprite's original frame back at the end.
//
// The total of the steps' delay units is kept by the adding operations;
// setFrames replaces the list without recounting it. Main thread only.
class Animation : public Ref, public Clonable {
public:
    // Empty, loops 1. Autoreleased, like every create.
    static Animation* create();
    static Animation* createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay = 0.0f,
                                             unsigned int loops = 1);
    static Animation* create(const Vector<AnimationFrame*>& animationFrames, float delayPerUnit,
                             unsigned int loops = 1);

    Animation() = default;
    ~Animation() override = default;

    bool init();
    // One delay unit per frame.
    bool initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay = 0.0f, unsigned int loops = 1);
    // Adds the frames' delay units to the current total.
    bool initWithAnimationFrames(const Vector<AnimationFrame*>& animationFrames, float delayPerUnit,
                                 unsigned int loops);

    // One delay unit each.
    void addSpriteFrame(SpriteFrame* spriteFrame);
    // The whole image, through the director's texture cache; nothing when it
    // cannot be loaded.
    void addSpriteFrameWithFile(const std::string& filename);
    // rect in points.
    void addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect);

    // Seconds: total delay units times the delay per unit.
    float getDuration() const;
    float getTotalDelayUnits() const { return _totalDelayUnits; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }
    unsigned int getLoops() const { return _loops; }
    void setLoops(unsigned int loops) { _loops = loops; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    const Vector<AnimationFrame*>& getFrames() const { return _frames; }
    void setFrames(const Vector<AnimationFrame*>& frames) { _frames = frames; }

    // Shares the animation frames with this one. Autoreleased.
    Animation* clone() const override;

protected:
    float _totalDelayUnits = 0.0f;
    float _delayPerUnit = 0.0f;
    Vector<AnimationFrame*> _frames;
    bool _restoreOriginalFrame = false;
    unsigned int _loops = 0;
};

}  // namespace stage2d
