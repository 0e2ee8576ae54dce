#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "actions/instant/CallFunc.h"
#include "scene/node/Scene.h"

namespace stage2d {

class Action;
class ActionInterval;

// A short-lived scene the director runs while an outgoing and an incoming
// scene are animated by ordinary actions; when the animation ends it hands the
// director the incoming scene. While it runs its event dispatcher delivers
// nothing. The outgoing scene gets its exit (and, after a replace, its
// cleanup) at the end, the incoming scene its enter at the start and its
// enter-transition-finish at the end; an incoming scene that runs already
// (handed over by a transition this one replaced) is led on as it is, with no
// second enter or enter-transition-finish. A transition runs once. Main
// thread only.
//
// A transition left before it handed over (another scene or transition asked
// for meanwhile) stops its animation at once, puts both scenes to rest and
// leads them out: both exit. At its clean-up it cleans up each scene it led
// out that the director no longer keeps (the outgoing one after a replace,
// the incoming one unless the director gave it the transition's place; not
// one on the stack or that a new transition leads to again). A transition
// that is no longer the running scene never hands over.
// Once ended it draws only its incoming scene, at rest: the picture a
// transition that replaced it starts from.
class TransitionScene : public Scene {
public:
    // The tag of the fade transitions' layer.
    static constexpr int kFadeLayerTag = static_cast<int>(0xFADEFADE);

    // Null (with a log line) without an incoming scene, when it is the
    // running scene itself, or when the incoming or the outgoing scene holds
    // this transition (is it, or has it below, as a child or as a scene a
    // transition draws): it would be drawn inside itself.
    static TransitionScene* create(float duration, Scene* scene);
    // False (with a log line) in the cases create refuses.
    bool initWithDuration(float duration, Scene* scene);

    ~TransitionScene() override;

    bool isTransition() const override { return true; }
    Scene* transitionInScene() const override { return _inScene; }
    Scene* transitionOutScene() const override { return _outScene; }
    bool isLeadingOut(const Scene* scene) const override;
    // Handed over or left: given again, it gives its place to its incoming scene.
    bool hasTransitionEnded() const override { return _ended || _handedOver; }

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }
    bool isInSceneOnTop() const { return _inSceneOnTop; }

    // Both scenes back to rest (the outgoing one hidden), then the hand-over
    // at the next scheduler pass (once, and only while this transition is the
    // director's running scene with nothing else asked for).
    void finish();
    void hideOutShowIn();

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    // The animation while it runs, the incoming scene alone once ended.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) final;

    TransitionScene();

protected:
    // A transition a script made with new and never initialised has no
    // scenes: entered, it logs that, leaves the events on and animates and
    // hands over nothing, an empty scene until another one is asked for. Each
    // kind's onEnter returns right after the base's when this is true.
    bool madeWithoutScenes() const { return _inScene == nullptr; }
    // Fixes the drawing order; the base draws the incoming scene on top.
    virtual void sceneOrder();
    // What the running animation draws besides the transition's children:
    // the base draws both scenes in the order sceneOrder chose.
    virtual void drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags);
    void replaceByInScene(float delta);

    // A call-function action that runs `step` on this transition while it
    // lives and does nothing once it is gone: the action may outlive it (its
    // target is a scene another owner keeps).
    template <typename Transition>
    CallFunc* callWhileAlive(void (Transition::*step)()) {
        return CallFunc::create([alive = _alive, step] {
            if (*alive) (static_cast<Transition*>(*alive)->*step)();
        });
    }
    // Runs a step of the animation on `target`; the transition stops the
    // steps still running when it exits or goes.
    void runAnimation(Node* target, Action* action);

    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0.0f;
    bool _inSceneOnTop = false;
    // Set when this transition made the outgoing scene exit: it is then
    // cleaned up with the transition unless it is still on the stack.
    bool _cleanupOutScene = false;

private:
    // Stops the animation's steps still running (only those on the two scenes
    // when `scenesOnly`).
    void stopAnimation(bool scenesOnly);
    // Releases one of the two scenes, forgetting the hold the cycle test
    // walks through.
    void letGoOf(Scene* scene);

    // This transition while it lives, null after: what its actions hold.
    std::shared_ptr<TransitionScene*> _alive;
    // One step of the animation: the action, the node it runs on (the
    // animated node, or this transition for an outgoing scene that does not
    // run) and the animated node, all retained.
    struct AnimationStep {
        Node* runner;
        Action* action;
        Node* animated;
    };
    std::vector<AnimationStep> _animation;
    bool _handedOver = false;
    // Whether the outgoing scene was running when this transition started,
    // so that this transition makes it exit.
    bool _leadsOutScene = false;
    // Whether this transition entered the incoming scene (which then gets
    // its enter-transition-finish at the hand-over), rather than leading it
    // on as it ran.
    bool _entersInScene = false;
    // Set by the clean-up: the outgoing scene is no longer this transition's.
    bool _cleanedUp = false;
    // Set by the exit: a transition runs once.
    bool _ended = false;
    // Whether the clean-up has dealt with the incoming scene (cleaned it up,
    // or found it handed over or on the stack): it is done once.
    bool _inSceneSettled = false;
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
    // Starts a flip's two parts (the incoming one ends with the finish): the
    // incoming scene hidden, and, zoomed, at half size.
    void runFlip(ActionInterval* in, ActionInterval* out, bool zoomed);

    Orientation _orientation = Orientation::LEFT_OVER;
};

// Wraps a transition's main action in its easing.
class TransitionEaseScene {
public:
    virtual ~TransitionEaseScene() = default;
    virtual ActionInterval* easeActionWithAction(ActionInterval* action) = 0;
};

}  // namespace stage2d
