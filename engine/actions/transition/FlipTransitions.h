#pragma once

#include "actions/transition/TransitionScene.h"

namespace stage2d {

// The outgoing scene turns away about its vertical axis (Y: horizontal axis;
// Angular: a tilted axis) and the incoming one turns in; the Zoom variants
// also shrink and grow them. The orientation picks the direction: 1 (0 for
// the Y flips) turns one way, any other value the other; the forms without
// one use 1 (0 for the Y flips).
class TransitionFlipX : public TransitionSceneOriented {
public:
    static TransitionFlipX* create(float duration, Scene* scene, Orientation orientation);
    static TransitionFlipX* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionFlipX() = default;
};

class TransitionFlipY : public TransitionSceneOriented {
public:
    static TransitionFlipY* create(float duration, Scene* scene, Orientation orientation);
    static TransitionFlipY* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionFlipY() = default;
};

class TransitionFlipAngular : public TransitionSceneOriented {
public:
    static TransitionFlipAngular* create(float duration, Scene* scene, Orientation orientation);
    static TransitionFlipAngular* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionFlipAngular() = default;
};

class TransitionZoomFlipX : public TransitionSceneOriented {
public:
    static TransitionZoomFlipX* create(float duration, Scene* scene, Orientation orientation);
    static TransitionZoomFlipX* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionZoomFlipX() = default;
};

class TransitionZoomFlipY : public TransitionSceneOriented {
public:
    static TransitionZoomFlipY* create(float duration, Scene* scene, Orientation orientation);
    static TransitionZoomFlipY* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionZoomFlipY() = default;
};

class TransitionZoomFlipAngular : public TransitionSceneOriented {
public:
    static TransitionZoomFlipAngular* create(float duration, Scene* scene, Orientation orientation);
    static TransitionZoomFlipAngular* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionZoomFlipAngular() = default;
};

}  // namespace stage2d
