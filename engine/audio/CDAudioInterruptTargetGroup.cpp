/*
 * Keeps one mute and one enabled value and passes a change on to the targets in the order they
 * were added; setting an equal value reaches no target.
 */
#include "audio/CDAudioInterruptTargetGroup.h"

#include <algorithm>

namespace stage2d {

void CDAudioInterruptTargetGroup::addAudioInterruptTarget(CDAudioInterruptProtocol* target) {
    target->setMute(_mute);
    target->setEnabled(_enabled);
    _children.push_back(target);
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(CDAudioInterruptProtocol* target) {
    // Removes every entry of the target, since adding it twice stores it twice; an absent target
    // changes nothing.
    _children.erase(std::remove(_children.begin(), _children.end(), target), _children.end());
}

void CDAudioInterruptTargetGroup::setMute(bool mute) {
    if (mute == _mute) {
        return;
    }
    _mute = mute;
    for (auto* child : _children) {
        child->setMute(mute);
    }
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    for (auto* child : _children) {
        child->setEnabled(enabled);
    }
}

}  // namespace stage2d
