/*
 * Draws scenes through grid nodes that the transition owns itself, so that tile, split and page
 * effects can distort them. Constructors make these proxies and destructors release them; onEnter
 * points them at scenes and enters them, and onExit undoes that before the base exit. The effect
 * runs on a proxy, not on the scene, in a sequence that goes on to finish and then StopGrid. Where
 * two pictures overlap, drawAnimation takes their order from _inSceneOnTop, which sceneOrder sets.
 */
#include "actions/transition/GridTransitions.h"

#include <algorithm>

#include "actions/ease/ActionEase.h"
#include "actions/grid/Grid3DEffects.h"
#include "actions/grid/GridInstants.h"
#include "actions/grid/TiledEffects.h"
#include "actions/instant/CallFunc.h"
#include "actions/instant/NodeInstants.h"
#include "actions/interval/ReverseTime.h"
#include "actions/interval/Sequence.h"
#include "actions/transition/internal/MakeTransition.h"
#include "foundation/base/NumberConversions.h"
#include "scene/director/Director.h"
#include "scene/grid/NodeGrid.h"

namespace stage2d {

using transition_internal::makeTransition;

// A 960 x 640 window has aspect 1.5 and gets 18 x 12 tiles; 640 x 1136 gives 6.76, cut to 6
// columns.
Size transitionTileGrid(const Size& winSize) {
    // A height of zero would divide by zero, so the aspect falls back to 1, which gives 12
    // columns.
    const float aspect = winSize.height > 0 ? winSize.width / winSize.height : 1.0f;
    // A window more than twelve times taller than wide would give no column.
    const int columns = std::max(1, saturateToInt32(aspect * 12));
    return Size(static_cast<float>(columns), 12);
}

namespace {

// The proxy has no parent to keep it alive, so this retain does, until the matching release in
// dropProxy. A failed create is passed on as null.
NodeGrid* makeProxy() {
    NodeGrid* proxy = NodeGrid::create();
    if (proxy) proxy->retain();
    return proxy;
}

void dropProxy(NodeGrid* proxy) {
    if (proxy) proxy->release();
}

// A proxy draws `scene` while the transition runs, and lets it go after.
void startProxy(NodeGrid* proxy, Scene* scene) {
    // The target is set before the proxy enters, so it already has its scene when it becomes
    // active.
    proxy->setTarget(scene);
    proxy->onEnter();
}

void stopProxy(NodeGrid* proxy) {
    // Clearing the target ends the proxy's hold on the scene, although the proxy itself lives
    // until the transition is destroyed.
    proxy->setTarget(nullptr);
    proxy->onExit();
}

// `under` then `over`; either may be missing (a transition a script made
// without scenes has no incoming one).
void drawInOrder(Node* under, Node* over, Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (under) under->visit(renderer, transform, flags);
    if (over) over->visit(renderer, transform, flags);
}

}  // namespace

// --- TransitionOutgoingTiles: TurnOffTiles and the FadeTR family -------------------

TransitionOutgoingTiles::TransitionOutgoingTiles() : _outSceneGrid(makeProxy()) {}
TransitionOutgoingTiles::~TransitionOutgoingTiles() { dropProxy(_outSceneGrid); }

// The outgoing grid has to be on top: its vanishing tiles are what uncovers the incoming scene.
void TransitionOutgoingTiles::sceneOrder() { _inSceneOnTop = false; }

ActionInterval* TransitionOutgoingTiles::easeActionWithAction(ActionInterval* action) { return action; }

void TransitionOutgoingTiles::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    startProxy(_outSceneGrid, _outScene);
    // tilesEffect is the step that differs between the subclasses; the rest of this onEnter serves
    // them all.
    ActionInterval* effect = tilesEffect(transitionTileGrid(Director::getInstance()->getWinSize()));
    // StopGrid comes last and acts on the proxy, removing the effect's grid only after the tiles
    // have gone and finish has been called.
    runAnimation(_outSceneGrid, Sequence::create(easeActionWithAction(effect), callWhileAlive(&TransitionScene::finish),
                                                 StopGrid::create(), nullptr));
}

void TransitionOutgoingTiles::onExit() {
    // The proxy lets go of the outgoing scene before the base class does its own exit work.
    stopProxy(_outSceneGrid);
    TransitionScene::onExit();
}

void TransitionOutgoingTiles::drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_inSceneOnTop) {
        drawInOrder(_outSceneGrid, _inScene, renderer, transform, flags);
    } else {
        drawInOrder(_inScene, _outSceneGrid, renderer, transform, flags);
    }
}

TransitionTurnOffTiles* TransitionTurnOffTiles::create(float duration, Scene* scene) {
    return makeTransition<TransitionTurnOffTiles>(duration, scene);
}

ActionInterval* TransitionTurnOffTiles::tilesEffect(const Size& size) { return TurnOffTiles::create(_duration, size); }

// --- TransitionSplitCols and TransitionSplitRows ----------------------------------

TransitionSplitCols* TransitionSplitCols::create(float duration, Scene* scene) {
    return makeTransition<TransitionSplitCols>(duration, scene);
}

// One proxy is enough here, as it shows the outgoing scene first and the incoming one afterwards.
TransitionSplitCols::TransitionSplitCols() : _sceneGrid(makeProxy()) {}
TransitionSplitCols::~TransitionSplitCols() { dropProxy(_sceneGrid); }

// Half the duration, because onEnter plays the split forwards and then reversed: with a duration
// of 1, 0.5 apart and 0.5 together.
ActionInterval* TransitionSplitCols::action() { return SplitCols::create(_duration / 2.0f, 3); }

// Wraps the whole apart-and-together sequence, not each half. The curve is symmetric, so the
// change of scenes still falls at half time.
ActionInterval* TransitionSplitCols::easeActionWithAction(ActionInterval* action) {
    return EaseInOut::create(action, 3.0f);
}

// Called between the two halves, when the columns are fully apart, so the change of scene is not
// seen.
void TransitionSplitCols::retargetToInScene() { _sceneGrid->setTarget(_inScene); }

void TransitionSplitCols::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    startProxy(_sceneGrid, _outScene);
    // Virtual, so the rows variant replaces just the split and inherits the sequence, the easing
    // and the drawing.
    ActionInterval* split = action();
    ActionInterval* sequence =
        Sequence::create(split, callWhileAlive(&TransitionSplitCols::retargetToInScene), split->reverse(), nullptr);
    runAnimation(_sceneGrid, Sequence::create(easeActionWithAction(sequence), callWhileAlive(&TransitionScene::finish),
                                              StopGrid::create(), nullptr));
}

void TransitionSplitCols::onExit() {
    stopProxy(_sceneGrid);
    TransitionScene::onExit();
}

void TransitionSplitCols::drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // The proxy's current target is the only scene on screen, so no drawing order is needed.
    _sceneGrid->visit(renderer, transform, flags);
}

TransitionSplitRows* TransitionSplitRows::create(float duration, Scene* scene) {
    return makeTransition<TransitionSplitRows>(duration, scene);
}

// Must also last half the duration, since the inherited onEnter adds the reversed half.
ActionInterval* TransitionSplitRows::action() { return SplitRows::create(_duration / 2.0f, 3); }

// --- The FadeTR family ------------------------------------------------------------

TransitionFadeTR* TransitionFadeTR::create(float duration, Scene* scene) {
    return makeTransition<TransitionFadeTR>(duration, scene);
}

// Reached from the base onEnter through tilesEffect. The effect takes the full duration, and the
// subclasses change the direction of the sweep by overriding this alone.
ActionInterval* TransitionFadeTR::actionWithSize(const Size& size) { return FadeOutTRTiles::create(_duration, size); }

TransitionFadeBL* TransitionFadeBL::create(float duration, Scene* scene) {
    return makeTransition<TransitionFadeBL>(duration, scene);
}
ActionInterval* TransitionFadeBL::actionWithSize(const Size& size) { return FadeOutBLTiles::create(_duration, size); }

TransitionFadeUp* TransitionFadeUp::create(float duration, Scene* scene) {
    return makeTransition<TransitionFadeUp>(duration, scene);
}
ActionInterval* TransitionFadeUp::actionWithSize(const Size& size) { return FadeOutUpTiles::create(_duration, size); }

TransitionFadeDown* TransitionFadeDown::create(float duration, Scene* scene) {
    return makeTransition<TransitionFadeDown>(duration, scene);
}
ActionInterval* TransitionFadeDown::actionWithSize(const Size& size) {
    return FadeOutDownTiles::create(_duration, size);
}

// --- TransitionPageTurn -----------------------------------------------------------

TransitionPageTurn* TransitionPageTurn::create(float duration, Scene* scene, bool backwards) {
    return makeTransition<TransitionPageTurn>(duration, scene, backwards);
}

// Both scenes are drawn through proxies, though the page turn runs on just one of them.
TransitionPageTurn::TransitionPageTurn() : _inSceneGrid(makeProxy()), _outSceneGrid(makeProxy()) {}

TransitionPageTurn::~TransitionPageTurn() {
    dropProxy(_inSceneGrid);
    dropProxy(_outSceneGrid);
}

bool TransitionPageTurn::initWithDuration(float duration, Scene* scene, bool backwards) {
    // Stored first: the base init asks sceneOrder, which reads it.
    _backwards = backwards;
    return TransitionScene::initWithDuration(duration, scene);
}

// The turning page is the one on top: the outgoing scene forwards, the incoming one backwards.
void TransitionPageTurn::sceneOrder() { _inSceneOnTop = _backwards; }

ActionInterval* TransitionPageTurn::actionWithSize(const Size& vector) {
    ActionInterval* turn = PageTurn3D::create(_duration, vector);
    // Backwards plays the same curl from its end to its start, so the page begins turned away and
    // ends flat.
    return _backwards ? ReverseTime::create(turn) : turn;
}

void TransitionPageTurn::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    startProxy(_inSceneGrid, _inScene);
    startProxy(_outSceneGrid, _outScene);
    const Size s = Director::getInstance()->getWinSize();
    // The longer side gets 16 cells: 1024 x 768 uses 16 x 12. A square window takes the second
    // case.
    const Size grid = s.width > s.height ? Size(16, 12) : Size(12, 16);
    ActionInterval* turn = actionWithSize(grid);
    if (!_backwards) {
        runAnimation(_outSceneGrid,
                     Sequence::create(turn, callWhileAlive(&TransitionScene::finish), StopGrid::create(), nullptr));
    } else {
        // The incoming proxy is on top in this case. Left visible, it could be drawn flat over the
        // outgoing scene before the action's first step; the Show that opens the sequence brings
        // it back.
        _inSceneGrid->setVisible(false);
        runAnimation(_inSceneGrid, Sequence::create(Show::create(), turn, callWhileAlive(&TransitionScene::finish),
                                                    StopGrid::create(), nullptr));
    }
}

void TransitionPageTurn::onExit() {
    // Both proxies are stopped whichever way the page turned, because onEnter starts both.
    stopProxy(_outSceneGrid);
    stopProxy(_inSceneGrid);
    TransitionScene::onExit();
}

void TransitionPageTurn::drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_inSceneOnTop) {
        drawInOrder(_outSceneGrid, _inSceneGrid, renderer, transform, flags);
    } else {
        drawInOrder(_inSceneGrid, _outSceneGrid, renderer, transform, flags);
    }
}

}  // namespace stage2d
