#pragma once

#include <cstdint>

#include "scene/node/Scene.h"

namespace stage2d {

class ActionInterval;

// A short-lived scene the director runs while an outgoing and an incoming
// scene are animated by ordinary actions; when the animation ends it hands the
// director the incoming scene. While it runs its event dispatcher delivers
// nothing. The outgoing scene gets its exit (and, after a replace, its
// cleanup) at the end, the incoming scene its enter at the start and its
// enter-transition-finish at the end. A transition runs once. Main thread only.
class TransitionScene : public Scene {
public:
    // The tag of the fade transitions' layer.
    static constexpr int kFadeLayerTag = static_cast<int>(0xFADEFADE);

    // Null (with a log line) without an incoming scene or when it is the
    // running scene itself.
    static TransitionScene* create(float duration, Scene* scene);
    // False (with a log line) in the cases create refuses.
    bool initWithDuration(float duration, Scene* scene);

    ~TransitionScene() override;

    bool isTransition() const override { return true; }

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }
    bool isInSceneOnTop() const { return _inSceneOnTop; }

    // Both scenes back to rest (the outgoing one hidden), then the hand-over
    // at the next scheduler pass.
    void finish();
    void hideOutShowIn();

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    TransitionScene() = default;

protected:
    // Fixes the drawing order; the base draws the incoming scene on top.
    virtual void sceneOrder();
    void replaceByInScene(float delta);

    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0.0f;
    bool _inSceneOnTop = false;
    bool _cleanupOutScene = false;
};

// A transition that can go one of two ways.
class TransitionSceneOriented : public TransitionScene {
public:
    enum class Orientation : int32_t {
        LEFT_OVER = 0,
        RIGHT_OVER = 1,
        UP_OVER = 0,
        DOWN_OVER = 1,
    };

    static TransitionSceneOriented* create(float duration, Scene* scene, Orientation orientation);
    bool initWithDuration(float duration, Scene* scene, Orientation orientation);

    Orientation getOrientation() const { return _orientation; }

    TransitionSceneOriented() = default;

protected:
    Orientation _orientation = Orientation::LEFT_OVER;
};

// Wraps a transition's main action in its easing.
class TransitionEaseScene {
public:
    virtual ~TransitionEaseScene() = default;
    virtual ActionInterval* easeActionWithAction(ActionInterval* action) = 0;
};

}  // namespace stage2d
