#pragma once

#include "actions/transition/TransitionScene.h"

namespace stage2d {

// The outgoing scene spins and shrinks away, the incoming one spins in.
class TransitionRotoZoom : public TransitionScene {
public:
    static TransitionRotoZoom* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionRotoZoom() = default;
};

// The outgoing scene shrinks and jumps out, the incoming one jumps in.
class TransitionJumpZoom : public TransitionScene {
public:
    static TransitionJumpZoom* create(float duration, Scene* scene);
    void onEnter() override;
    TransitionJumpZoom() = default;
};

// The incoming scene moves in from the left (R, T, B: right, top, bottom)
// over the outgoing one.
class TransitionMoveInL : public TransitionScene, public TransitionEaseScene {
public:
    static TransitionMoveInL* create(float duration, Scene* scene);
    virtual ActionInterval* action();
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;
    TransitionMoveInL() = default;

protected:
    virtual void initScenes();
};

class TransitionMoveInR : public TransitionMoveInL {
public:
    static TransitionMoveInR* create(float duration, Scene* scene);
    TransitionMoveInR() = default;

protected:
    void initScenes() override;
};

class TransitionMoveInT : public TransitionMoveInL {
public:
    static TransitionMoveInT* create(float duration, Scene* scene);
    TransitionMoveInT() = default;

protected:
    void initScenes() override;
};

class TransitionMoveInB : public TransitionMoveInL {
public:
    static TransitionMoveInB* create(float duration, Scene* scene);
    TransitionMoveInB() = default;

protected:
    void initScenes() override;
};

// Both scenes slide together, the incoming one coming in from the left (R,
// T, B: right, top, bottom). The incoming scene is drawn under the outgoing
// one for L and T and over it for R and B.
class TransitionSlideInL : public TransitionScene, public TransitionEaseScene {
public:
    static TransitionSlideInL* create(float duration, Scene* scene);
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    virtual ActionInterval* action();
    void onEnter() override;
    TransitionSlideInL() = default;

protected:
    void sceneOrder() override;
    virtual void initScenes();
};

class TransitionSlideInR : public TransitionSlideInL {
public:
    static TransitionSlideInR* create(float duration, Scene* scene);
    ActionInterval* action() override;
    TransitionSlideInR() = default;

protected:
    void sceneOrder() override;
    void initScenes() override;
};

class TransitionSlideInT : public TransitionSlideInL {
public:
    static TransitionSlideInT* create(float duration, Scene* scene);
    ActionInterval* action() override;
    TransitionSlideInT() = default;

protected:
    void sceneOrder() override;
    void initScenes() override;
};

class TransitionSlideInB : public TransitionSlideInL {
public:
    static TransitionSlideInB* create(float duration, Scene* scene);
    ActionInterval* action() override;
    TransitionSlideInB() = default;

protected:
    void sceneOrder() override;
    void initScenes() override;
};

// The outgoing scene shrinks away while the incoming one grows.
class TransitionShrinkGrow : public TransitionScene, public TransitionEaseScene {
public:
    static TransitionShrinkGrow* create(float duration, Scene* scene);
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;
    TransitionShrinkGrow() = default;
};

}  // namespace stage2d
