#include "scene/clipping/ClippingNode.h"

#include <new>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/ScopedRetain.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/node/internal/NodeHolders.h"

namespace stage2d {

ClippingNode* ClippingNode::create() {
    auto* node = new (std::nothrow) ClippingNode();
    return autoreleasedOrNull(node, node && node->init());
}

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* node = new (std::nothrow) ClippingNode();
    return autoreleasedOrNull(node, node && node->init(stencil));
}

ClippingNode::~ClippingNode() {
    if (_stencil) {
        _stencil->stopAllActions();
        node_holders::remove(_stencil, this);
        _stencil->_heldAsStencil = false;
        _stencil->release();
    }
}

bool ClippingNode::init() { return init(nullptr); }

bool ClippingNode::init(Node* stencil) {
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil) {
    if (_stencil == stencil) return;
    // A stencil that holds this node (itself, an ancestor, a node whose
    // stencil leads back here) would own it in a cycle of references that
    // nothing frees, and every walk would come back here.
    if (stencil && closesCycle(stencil, "ClippingNode::setStencil")) return;
    if (stencil && (stencil->getParent() != nullptr || stencil->_heldAsStencil)) {
        // This node enters and exits its stencil: one that runs with a parent,
        // or with another clipping node, would be entered twice, and left out
        // of the running tree it stands in when either holder leaves.
        log("ClippingNode::setStencil: the node is already a child or a stencil; take it out of there first");
        return;
    }
    if (_stencil && _stencil->isRunning()) {
        Node* leaving = _stencil;
        const ScopedRetain keep(leaving);
        leaving->onExitTransitionDidStart();
        leaving->onExit();
        // Its handlers may have set a stencil themselves: theirs stands.
        if (_stencil != leaving) return;
    }
    // Retained first: the new stencil may be owned only through the old one.
    if (stencil) {
        stencil->retain();
        node_holders::add(stencil, this);
    }
    if (_stencil) {
        node_holders::remove(_stencil, this);
        _stencil->_heldAsStencil = false;
        _stencil->release();
    }
    _stencil = stencil;
    if (_stencil) _stencil->_heldAsStencil = true;
    if (_stencil && isRunning()) {
        Node* entering = _stencil;
        const ScopedRetain keep(entering);
        entering->onEnter();
        if (_isTransitionFinished && _stencil == entering) entering->onEnterTransitionDidFinish();
    }
}

bool ClippingNode::hasContent() const { return !_children.empty(); }

// The stencil hears its events in the same turns as a child (Node's held
// calls): its clipping node's handlers, or its own, may move either of them
// meanwhile, and it runs exactly while its clipping node does.

void ClippingNode::onEnter() {
    ScopedRetain keep(this);
    Node::onEnter();
    settleStencil();
}

void ClippingNode::onEnterTransitionDidFinish() {
    ScopedRetain keep(this);
    Node::onEnterTransitionDidFinish();
    if (!_stencil) return;
    const ScopedRetain keepStencil(_stencil);
    finishTransitionOf(_stencil);
}

void ClippingNode::onExitTransitionDidStart() {
    ScopedRetain keep(this);
    if (_stencil) {
        const ScopedRetain keepStencil(_stencil);
        startExitOf(_stencil);
    }
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit() {
    ScopedRetain keep(this);
    // The stencil leaves before this node's own exit, after its start.
    if (!startExitTransitionFirst()) return;
    if (_stencil) {
        const ScopedRetain keepStencil(_stencil);
        exitHeld(_stencil);
    }
    // A handler of the stencil's exit made this node leave meanwhile (its
    // removal sent the exit): the exit is past.
    if (_running) Node::onExit();
    settleStencil();
}

void ClippingNode::settleStencil() {
    // Handlers that swap stencils on every enter and exit would keep this
    // going for ever; it stops after as many calls as a node's settling.
    constexpr int kMaxSettlingCalls = 16;
    for (int call = 0; call < kMaxSettlingCalls; ++call) {
        if (!_stencil || _stencil->isRunning() == _running) return;
        Node* stencil = _stencil;
        const ScopedRetain keepStencil(stencil);
        if (_running ? !enterHeld(stencil) : !exitHeld(stencil)) return;
    }
    log("ClippingNode: handlers keep swapping its stencil; it is left as it stands");
}

void ClippingNode::setCameraMask(unsigned short mask, bool applyChildren) {
    if (_settingCameraMask) return;
    _settingCameraMask = true;
    Node::setCameraMask(mask, applyChildren);
    if (_stencil) _stencil->setCameraMask(mask, applyChildren);
    _settingCameraMask = false;
}

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible || !hasContent() || _visiting) return;
    _visiting = true;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    Director* director = Director::getInstance();
    director->pushModelView(_modelViewTransform);

    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmd.init(_globalZOrder);
    _beforeVisitCmd.func = [manager = &_stencilStateManager] { manager->onBeforeVisit(); };
    renderer->addCommand(&_beforeVisitCmd);
    if (_stencil) _stencil->visit(renderer, _modelViewTransform, flags);
    _afterDrawStencilCmd.init(_globalZOrder);
    _afterDrawStencilCmd.func = [manager = &_stencilStateManager] { manager->onAfterDrawStencil(); };
    renderer->addCommand(&_afterDrawStencilCmd);

    const bool visibleByCamera = isVisitableByVisitingCamera();
    sortAllChildren();
    std::size_t i = 0;
    for (; i < _children.size() && _children.at(i)->getLocalZOrder() < 0; ++i) {
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
    if (visibleByCamera) draw(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);

    _afterVisitCmd.init(_globalZOrder);
    _afterVisitCmd.func = [manager = &_stencilStateManager] { manager->onAfterVisit(); };
    renderer->addCommand(&_afterVisitCmd);

    renderer->popGroup();
    director->popModelView();
    _visiting = false;
}

}  // namespace stage2d
