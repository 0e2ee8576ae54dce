#pragma once

#include "actions/transition/TransitionScene.h"
#include "foundation/base/Types.h"

namespace stage2d {

// A layer of one colour fades in over the outgoing scene, the incoming scene
// takes its place under it at half time, and the layer fades out again.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
    // Black.
    static TransitionFade* create(float duration, Scene* scene);
    bool initWithDuration(float duration, Scene* scene, const Color3B& color);
    bool initWithDuration(float duration, Scene* scene);

    void onEnter() override;
    void onExit() override;
    TransitionFade() = default;

protected:
    Color4B _color;
};

// Still pictures of both scenes, taken when it starts, cross-fade; the live
// scenes are not drawn meanwhile. When a picture cannot be taken the
// transition finishes at once.
class TransitionCrossFade : public TransitionScene {
public:
    static TransitionCrossFade* create(float duration, Scene* scene);

    void onEnter() override;
    void onExit() override;
    void drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    TransitionCrossFade() = default;
};

}  // namespace stage2d
