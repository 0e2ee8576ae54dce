#pragma once

namespace stage2d {

// Mute and enable, offered by every object of the desktop audio layer that can
// be silenced. Setting a value equal to the current one does nothing.
class CDAudioInterruptProtocol {
public:
    virtual ~CDAudioInterruptProtocol() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

}  // namespace stage2d
