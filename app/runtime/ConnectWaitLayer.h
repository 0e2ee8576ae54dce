#pragma once

#include <functional>

#include "scene/layer/Layer.h"

namespace stage2d {
class Image;
class Label;
class Sprite;
}  // namespace stage2d

namespace stage2d::runtime {

// The waiting screen shown until the development tool connects: a background,
// a play button with its shine, the runtime's address, the versions and a
// status line that shows the file being received. Tapping the play button
// (touch begun and ended on it) chooses the runtime and starts the entry.
class ConnectWaitLayer : public Layer {
public:
    // `play` runs when the button is tapped; by default the runtime engine's
    // setupRuntime and startScript("").
    explicit ConnectWaitLayer(std::function<void()> play = {});
    ~ConnectWaitLayer() override;

    void update(float dt) override;

    Label* getStatusLabel() const { return _statusLabel; }
    Sprite* getPlaySprite() const { return _playSprite; }

private:
    Image* _backgroundImage = nullptr;
    Image* _playImage = nullptr;
    Image* _shineImage = nullptr;
    Label* _statusLabel = nullptr;
    Sprite* _playSprite = nullptr;
    std::function<void()> _play;
};

}  // namespace stage2d::runtime
