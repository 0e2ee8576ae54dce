/*
 * Changes one property of the target node, or takes it off its parent, in a single update. The
 * actions carry their settings from creation and keep no record of the node's earlier state, so
 * reverse builds an action from those settings alone and cannot restore what was there before.
 */
#include "actions/instant/NodeInstants.h"

#include "scene/node/Node.h"

namespace stage2d {

namespace {

template <typename T>
T* autoreleased(T* action) {
    return autoreleasedOrNull(action, true);
}

}  // namespace

Show* Show::create() { return autoreleased(new Show()); }
// Instants called with no target (a script's update on an action that never
// started, or has finished) change nothing.
void Show::update(float) {
    if (_target) _target->setVisible(true);
}
ActionInstant* Show::reverse() const { return Hide::create(); }
Show* Show::clone() const { return create(); }

Hide* Hide::create() { return autoreleased(new Hide()); }
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}
ActionInstant* Hide::reverse() const { return Show::create(); }
Hide* Hide::clone() const { return create(); }

ToggleVisibility* ToggleVisibility::create() { return autoreleased(new ToggleVisibility()); }
void ToggleVisibility::update(float) {
    // The new value depends on the node's state at this moment, so a second update undoes the
    // first: visible, hidden, visible.
    if (_target) _target->setVisible(!_target->isVisible());
}
// A toggle is its own opposite, so the reverse is simply another one.
ToggleVisibility* ToggleVisibility::reverse() const { return create(); }
ToggleVisibility* ToggleVisibility::clone() const { return create(); }

RemoveSelf* RemoveSelf::create(bool isNeedCleanUp) {
    auto* action = new RemoveSelf();
    return autoreleasedOrNull(action, action->init(isNeedCleanUp));
}
bool RemoveSelf::init(bool isNeedCleanUp) {
    _isNeedCleanUp = isNeedCleanUp;
    return true;
}
void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(_isNeedCleanUp);
}
// The reverse removes the node as well; it does not put it back under its parent.
RemoveSelf* RemoveSelf::reverse() const { return create(_isNeedCleanUp); }
RemoveSelf* RemoveSelf::clone() const { return create(_isNeedCleanUp); }

Place* Place::create(const Vec2& pos) {
    auto* action = new Place();
    return autoreleasedOrNull(action, action->initWithPosition(pos));
}
bool Place::initWithPosition(const Vec2& pos) {
    _position = pos;
    return true;
}
void Place::update(float) {
    if (_target) _target->setPosition(_position);
}
// The reverse moves the node to the same position, since the one it left was never stored.
Place* Place::reverse() const { return clone(); }
Place* Place::clone() const { return create(_position); }

}  // namespace stage2d
