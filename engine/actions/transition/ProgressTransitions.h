#pragma once

#include "actions/transition/TransitionScene.h"

namespace stage2d {

class ProgressTimer;
class RenderTexture;

// A still picture of one scene, taken when it starts, is revealed or taken
// away by a progress timer over the live scenes. The plain class makes no
// timer; it, and any variant whose picture cannot be taken, finishes at once.
class TransitionProgress : public TransitionScene {
public:
    // The tag of the progress node among the transition's children.
    static constexpr int kProgressNodeTag = 0xC001;

    static TransitionProgress* create(float duration, Scene* scene);

    void onEnter() override;
    void onExit() override;

    float getFromPercentage() const { return _fromPercentage; }
    float getToPercentage() const { return _toPercentage; }

    TransitionProgress() = default;

protected:
    void sceneOrder() override;
    // Chooses the scene to capture and the percentages: the outgoing scene,
    // from 100 to 0.
    virtual void setUpCapture();
    // The timer around the picture; null in this base.
    virtual ProgressTimer* makeProgressNode(RenderTexture* texture);

    float _toPercentage = 0.0f;
    float _fromPercentage = 0.0f;
    Scene* _capturedScene = nullptr;
};

class TransitionProgressRadialCCW : public TransitionProgress {
public:
    static TransitionProgressRadialCCW* create(float duration, Scene* scene);
    TransitionProgressRadialCCW() = default;

protected:
    ProgressTimer* makeProgressNode(RenderTexture* texture) override;
};

class TransitionProgressRadialCW : public TransitionProgress {
public:
    static TransitionProgressRadialCW* create(float duration, Scene* scene);
    TransitionProgressRadialCW() = default;

protected:
    ProgressTimer* makeProgressNode(RenderTexture* texture) override;
};

class TransitionProgressHorizontal : public TransitionProgress {
public:
    static TransitionProgressHorizontal* create(float duration, Scene* scene);
    TransitionProgressHorizontal() = default;

protected:
    ProgressTimer* makeProgressNode(RenderTexture* texture) override;
};

class TransitionProgressVertical : public TransitionProgress {
public:
    static TransitionProgressVertical* create(float duration, Scene* scene);
    TransitionProgressVertical() = default;

protected:
    ProgressTimer* makeProgressNode(RenderTexture* texture) override;
};

// The incoming scene's picture grows from the middle over both live scenes.
class TransitionProgressInOut : public TransitionProgress {
public:
    static TransitionProgressInOut* create(float duration, Scene* scene);
    TransitionProgressInOut() = default;

protected:
    void sceneOrder() override;
    void setUpCapture() override;
    ProgressTimer* makeProgressNode(RenderTexture* texture) override;
};

// The outgoing scene's picture shrinks to the middle.
class TransitionProgressOutIn : public TransitionProgress {
public:
    static TransitionProgressOutIn* create(float duration, Scene* scene);
    TransitionProgressOutIn() = default;

protected:
    ProgressTimer* makeProgressNode(RenderTexture* texture) override;
};

}  // namespace stage2d
