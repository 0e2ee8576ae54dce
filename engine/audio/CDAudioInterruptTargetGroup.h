#pragma once

#include "audio/CDAudioInterruptProtocol.h"

#include <vector>

namespace stage2d {

// Fans mute and enable out to a list of targets (not owned: a target leaves
// the group before it goes).
class CDAudioInterruptTargetGroup : public CDAudioInterruptProtocol {
public:
    CDAudioInterruptTargetGroup() { _children.reserve(32); }

    // Gives the target the group's current values, then appends it.
    void addAudioInterruptTarget(CDAudioInterruptProtocol* target);
    void removeAudioInterruptTarget(CDAudioInterruptProtocol* target);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

private:
    bool _mute = false;
    bool _enabled = true;
    std::vector<CDAudioInterruptProtocol*> _children;
};

}  // namespace stage2d
