/*
 * Sets a sprite's horizontal or vertical flip to a stored value, after checking that the target is
 * a sprite.
 */
#include "actions/instant/SpriteInstants.h"

#include "foundation/base/Log.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

namespace {

// The target as a sprite, or null (logged) for a node of another kind.
Sprite* spriteTarget(Node* target, const char* who) {
    // A null target returns without a log line, unlike a node of the wrong kind.
    if (target == nullptr) return nullptr;
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (sprite == nullptr) log("%s: the target is not a Sprite, nothing is flipped", who);
    return sprite;
}

}  // namespace

FlipX* FlipX::create(bool x) {
    auto* action = new FlipX();
    return autoreleasedOrNull(action, action->initWithFlipX(x));
}

bool FlipX::initWithFlipX(bool x) {
    _flipX = x;
    return true;
}

void FlipX::update(float) {
    if (Sprite* sprite = spriteTarget(_target, "FlipX")) sprite->setFlippedX(_flipX);
}

// The reverse sets the opposite value, not the earlier one: on a sprite already flipped,
// FlipX(true) changes nothing, yet its reverse, FlipX(false), unflips it.
FlipX* FlipX::reverse() const { return create(!_flipX); }
FlipX* FlipX::clone() const { return create(_flipX); }

FlipY* FlipY::create(bool y) {
    auto* action = new FlipY();
    return autoreleasedOrNull(action, action->initWithFlipY(y));
}

bool FlipY::initWithFlipY(bool y) {
    _flipY = y;
    return true;
}

void FlipY::update(float) {
    if (Sprite* sprite = spriteTarget(_target, "FlipY")) sprite->setFlippedY(_flipY);
}

FlipY* FlipY::reverse() const { return create(!_flipY); }
FlipY* FlipY::clone() const { return create(_flipY); }

}  // namespace stage2d
