/*
 * Hides and shows a node, fades its opacity or shifts its colour as an action's progress goes from
 * 0 to 1. At its start each action records what it needs of the node's present look. The fades and
 * tints then compute every step from that record and not from what the node shows now, so skipped
 * or repeated steps build up no error. Fades can also be linked to one another, and a linked fade
 * takes its end value from the other one's record when it starts.
 */
#include "actions/appearance/AppearanceActions.h"

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "scene/node/Node.h"

#include <math.h>

namespace stage2d {

namespace {

// from + (to - from) * t, truncated toward zero, low 8 bits.
uint8_t channel(float delta, float t, float from) { return lowBits<uint8_t>(truncateToInt32(delta * t + from)); }

}  // namespace

Blink* Blink::create(float duration, int blinks) {
    auto* action = new Blink();
    return autoreleasedOrNull(action, action->initWithDuration(duration, blinks));
}

bool Blink::initWithDuration(float duration, int blinks) {
    // Refused before the base is initialised, so a failed call leaves the action as it was. Zero
    // passes: the slice in update is then infinite, no progress exceeds half of it, and the node
    // stays hidden while the action runs.
    if (blinks < 0) {
        log("Blink::initWithDuration error:blinks should be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _times = blinks;
    return true;
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _originalState = target->isVisible();
}

void Blink::stop() {
    // Restored before the base call, because stopping clears the running target.
    if (_target) _target->setVisible(_originalState);
    ActionInterval::stop();
}

void Blink::update(float time) {
    // At progress 1 the remainder below is about 0, which would hide the node, so a finished blink
    // writes nothing.
    if (_target == nullptr || isDone()) return;
    const float slice = 1.0f / static_cast<float>(_times);
    // With 2 blinks the slice is 0.5: progress 0.3 leaves 0.3, above 0.25, so the node shows;
    // progress 0.6 leaves 0.1, so it is hidden.
    _target->setVisible(::fmodf(time, slice) > slice * 0.5f);
}

Blink* Blink::clone() const { return create(_duration, _times); }
Blink* Blink::reverse() const { return create(_duration, _times); }

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, opacity));
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity) {
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) _fromOpacity = target->getOpacity();
}

void FadeTo::update(float time) {
    if (_target == nullptr) return;
    // Subtracted as floats, so a fade downwards gets a negative delta: from 200 to 100 at progress
    // 0.25 gives 175.
    const float delta = static_cast<float>(_toOpacity) - static_cast<float>(_fromOpacity);
    _target->setOpacity(channel(delta, time, static_cast<float>(_fromOpacity)));
}

FadeTo* FadeTo::clone() const { return create(_duration, _toOpacity); }

// Follows the links from the given fade until a plain FadeTo or an unlinked fade ends the chain.
// Null skips the walk and clears the link.
void FadeLinked::setReverseAction(FadeTo* action) {
    // Refuse a ring (a → b → … → a): retained links around it would never be freed.
    for (FadeTo* link = action; link != nullptr;) {
        if (link == this) {
            log("FadeIn/FadeOut::setReverseAction error: the link would close a ring of fades");
            return;
        }
        auto* linked = dynamic_cast<FadeLinked*>(link);
        link = linked ? linked->getReverseAction() : nullptr;
    }
    _reverseAction.reset(action);
}

void FadeLinked::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Replaces the end value given at init on every start. The linked fade must have started
    // before, since its record is 0 until then: a fade out begun at 180 makes its reverse end at
    // 180, not 255.
    _toOpacity = _reverseAction ? _reverseAction->_fromOpacity : unlinkedOpacity();
    if (target) _fromOpacity = target->getOpacity();
}

FadeIn* FadeIn::create(float d) {
    auto* action = new FadeIn();
    return autoreleasedOrNull(action, action->initWithDuration(d, 255));
}

// The copy carries no link, so it ends at 255 even when this fade is linked.
FadeIn* FadeIn::clone() const { return create(_duration); }

FadeTo* FadeIn::reverse() const {
    FadeOut* back = FadeOut::create(_duration);
    // The new fade is in no chain yet, so the ring check cannot refuse it. The link needs a
    // non-const pointer because it retains this action.
    back->setReverseAction(const_cast<FadeIn*>(this));
    return back;
}

FadeOut* FadeOut::create(float d) {
    auto* action = new FadeOut();
    return autoreleasedOrNull(action, action->initWithDuration(d, 0));
}

FadeOut* FadeOut::clone() const { return create(_duration); }

FadeTo* FadeOut::reverse() const {
    FadeIn* back = FadeIn::create(_duration);
    back->setReverseAction(const_cast<FadeOut*>(this));
    return back;
}

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    auto* action = new TintTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, red, green, blue));
}

TintTo* TintTo::create(float duration, const Color3B& color) { return create(duration, color.r, color.g, color.b); }

bool TintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    ActionInterval::initWithDuration(duration);
    _to = Color3B(red, green, blue);
    return true;
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) _from = target->getColor();
}

void TintTo::update(float time) {
    if (_target == nullptr) return;
    const auto one = [time](uint8_t to, uint8_t from) {
        // The difference is taken as int and may be negative: from 255 to 0 at progress 0.5 gives
        // 127.5, stored as 127.
        return channel(static_cast<float>(to - from), time, static_cast<float>(from));
    };
    _target->setColor(Color3B(one(_to.r, _from.r), one(_to.g, _from.g), one(_to.b, _from.b)));
}

TintTo* TintTo::clone() const { return create(_duration, _to.r, _to.g, _to.b); }

TintBy* TintBy::create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
    auto* action = new TintBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue));
}

bool TintBy::initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
    ActionInterval::initWithDuration(duration);
    _deltaR = deltaRed;
    _deltaG = deltaGreen;
    _deltaB = deltaBlue;
    return true;
}

void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target == nullptr) return;
    const Color3B& color = target->getColor();
    _fromR = color.r;
    _fromG = color.g;
    _fromB = color.b;
}

void TintBy::update(float time) {
    if (_target == nullptr) return;
    const auto one = [time](int16_t delta, int16_t from) {
        // The sum may leave the byte range before it is cut: 10 with a delta of -20 ends at -10,
        // stored as 246.
        return channel(static_cast<float>(delta), time, static_cast<float>(from));
    };
    _target->setColor(Color3B(one(_deltaR, _fromR), one(_deltaG, _fromG), one(_deltaB, _fromB)));
}

TintBy* TintBy::clone() const { return create(_duration, _deltaR, _deltaG, _deltaB); }

TintBy* TintBy::reverse() const {
    // Opposite deltas undo a wrap too: 200 plus 100 is stored as 44, and 44 minus 100 is -56,
    // stored as 200 again.
    return create(_duration, static_cast<int16_t>(-_deltaR), static_cast<int16_t>(-_deltaG),
                  static_cast<int16_t>(-_deltaB));
}

}  // namespace stage2d
