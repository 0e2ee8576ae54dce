#pragma once

#include "actions/transition/TransitionScene.h"
#include "foundation/math/Size.h"

namespace stage2d {

class NodeGrid;

// Transitions that draw scenes through grid effects on grid nodes of their
// own (proxies): never children, entered and exited by the transition, and
// holding a scene only while it runs.

// The tile grid of the tile transitions: (w / h x 12, truncated, at least 1) by 12.
Size transitionTileGrid(const Size& winSize);

// The outgoing scene, drawn through a tiled grid over the incoming one, loses
// its tiles through one effect that lasts the whole transition.
class TransitionOutgoingTiles : public TransitionScene, public TransitionEaseScene {
public:
    // No easing.
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;
    void onExit() override;
    void drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    NodeGrid* getOutSceneGrid() const { return _outSceneGrid; }

    ~TransitionOutgoingTiles() override;

protected:
    TransitionOutgoingTiles();
    void sceneOrder() override;
    // The effect on the outgoing scene's grid of `size` tiles.
    virtual ActionInterval* tilesEffect(const Size& size) = 0;

    NodeGrid* _outSceneGrid = nullptr;
};

// The outgoing scene's tiles go out one by one, uncovering the incoming one.
class TransitionTurnOffTiles : public TransitionOutgoingTiles {
public:
    static TransitionTurnOffTiles* create(float duration, Scene* scene);
    TransitionTurnOffTiles() = default;

protected:
    ActionInterval* tilesEffect(const Size& size) override;
};

// The outgoing scene's three columns slide apart, then the incoming scene's
// slide together (Rows: rows).
class TransitionSplitCols : public TransitionScene, public TransitionEaseScene {
public:
    static TransitionSplitCols* create(float duration, Scene* scene);
    virtual ActionInterval* action();
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;
    void onExit() override;
    void drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    NodeGrid* getSceneGrid() const { return _sceneGrid; }

    TransitionSplitCols();
    ~TransitionSplitCols() override;

protected:
    void retargetToInScene();

    NodeGrid* _sceneGrid = nullptr;
};

class TransitionSplitRows : public TransitionSplitCols {
public:
    static TransitionSplitRows* create(float duration, Scene* scene);
    ActionInterval* action() override;
    TransitionSplitRows() = default;
};

// The outgoing scene's tiles shrink and vanish in a sweep from the bottom
// left (BL: from the top right; Up: from the bottom row; Down: from the top).
class TransitionFadeTR : public TransitionOutgoingTiles {
public:
    static TransitionFadeTR* create(float duration, Scene* scene);
    virtual ActionInterval* actionWithSize(const Size& size);
    TransitionFadeTR() = default;

protected:
    ActionInterval* tilesEffect(const Size& size) override { return actionWithSize(size); }
};

class TransitionFadeBL : public TransitionFadeTR {
public:
    static TransitionFadeBL* create(float duration, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;
    TransitionFadeBL() = default;
};

class TransitionFadeUp : public TransitionFadeTR {
public:
    static TransitionFadeUp* create(float duration, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;
    TransitionFadeUp() = default;
};

class TransitionFadeDown : public TransitionFadeTR {
public:
    static TransitionFadeDown* create(float duration, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;
    TransitionFadeDown() = default;
};

// The outgoing page curls away over the incoming scene; backwards, the
// incoming page curls in over the outgoing one. The grid is 16 x 12 on a
// landscape window and 12 x 16 otherwise.
class TransitionPageTurn : public TransitionScene {
public:
    static TransitionPageTurn* create(float duration, Scene* scene, bool backwards);
    bool initWithDuration(float duration, Scene* scene, bool backwards);
    ActionInterval* actionWithSize(const Size& vector);

    void onEnter() override;
    void onExit() override;
    void drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    NodeGrid* getInSceneGrid() const { return _inSceneGrid; }
    NodeGrid* getOutSceneGrid() const { return _outSceneGrid; }

    TransitionPageTurn();
    ~TransitionPageTurn() override;

protected:
    void sceneOrder() override;

    NodeGrid* _inSceneGrid = nullptr;
    NodeGrid* _outSceneGrid = nullptr;
    bool _backwards = false;
};

}  // namespace stage2d
