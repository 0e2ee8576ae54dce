/*
 * Keeps a second list of children beside the ordinary one and does for it what Node does for its
 * own: adding, removing, sorting, drawing, entering, leaving and tinting. Adding or reordering
 * marks the protected list dirty, and visit sorts both lists before it walks them in two halves
 * around the node's own draw. The life-cycle overrides run Node's part first and the protected
 * walk second, holding the node across both because handlers run in between. Displayed colour and
 * opacity are worked out before they are handed down.
 */
#include "scene/node/ProtectedNode.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/director/Director.h"

#include <algorithm>
#include <new>

namespace stage2d {

ProtectedNode::~ProtectedNode() { removeAllProtectedChildrenWithCleanup(true); }

ProtectedNode* ProtectedNode::create() {
    auto* node = new (std::nothrow) ProtectedNode();
    return autoreleasedOrNull(node, node && node->init());
}

// The child must not be null here: its Z order and tag are read before the three-argument form
// gets to test it.
void ProtectedNode::addProtectedChild(Node* child) {
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder) {
    addProtectedChild(child, localZOrder, child->getTag());
}

// A refused child changes nothing, as the test comes before the first write. The child is in the
// list and has its parent, tag and arrival order before settleRunning, so whatever runs from there
// finds it fully attached.
void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag) {
    if (refusesChild(child, "ProtectedNode::addProtectedChild")) return;
    OperationHold keep(this);
    OperationHold keepChild(child);
    if (_protectedChildren.empty()) _protectedChildren.reserve(4);
    insertProtectedChild(child, localZOrder);
    child->setTag(tag);
    child->setGlobalZOrder(_globalZOrder);
    child->setParent(this);
    child->updateOrderOfArrival();
    settleRunning(child);
    if (_cascadeColorEnabled) updateCascadeColor();
    if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

void ProtectedNode::insertProtectedChild(Node* child, int z) {
    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(z);
}

// Asks about both lists, so a protected child counts as held even though the ordinary child
// operations do not find it. The cast only matches the list's element type; the child is not
// changed.
bool ProtectedNode::holdsChild(const Node* child) const {
    return Node::holdsChild(child) || _protectedChildren.contains(const_cast<Node*>(child));
}

// With duplicate tags the first in the list's present order wins, and sorting may change which one
// that is.
Node* ProtectedNode::getProtectedChildByTag(int tag) {
    for (Node* child : _protectedChildren) {
        if (child && child->getTag() == tag) return child;
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
    OperationHold keep(this);
    // Looks in the protected list alone: an ordinary child gives -1 here and stays where it is.
    const ptrdiff_t index = _protectedChildren.getIndex(child);
    if (index != -1) detachFrom(_protectedChildren, child, index, cleanup);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup) {
    // Removes one child at most; others with the same tag stay.
    if (Node* child = getProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren() { removeAllProtectedChildrenWithCleanup(true); }

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup) { detachAllFrom(_protectedChildren, cleanup); }

// Moves nothing in the list yet: the new Z order and arrival order take effect at the next sort,
// which visit asks for. Whether the child is in the protected list is not tested.
void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder) {
    _reorderProtectedChildDirty = true;
    child->updateOrderOfArrival();
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren() {
    if (!_reorderProtectedChildDirty) return;
    // std::sort keeps no order between equal keys, so the order among children of the same Z has
    // to come from sortKeyOf itself.
    std::sort(_protectedChildren.begin(), _protectedChildren.end(),
              [](const Node* a, const Node* b) { return sortKeyOf(a) < sortKeyOf(b); });
    _reorderProtectedChildDirty = false;
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Director* d = director();
    // Leaves before the matrix is pushed, so each push below meets its pop at the end.
    if (!_visible || d == nullptr) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    using Stack = Director::MatrixStackType;
    d->pushMatrix(Stack::MATRIX_STACK_MODELVIEW);
    d->loadMatrix(Stack::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // Both sorts must come before the loops: each first loop stops at the first child with Z 0 or
    // more, so a negative one behind it would be drawn after the node.
    sortAllChildren();
    sortAllProtectedChildren();

    // The indices i and j outlive their first loops, and the second loops go on from there. With
    // ordinary Z orders -1, 0, 2 and protected ones -2, 1 the order is ordinary -1, protected -2,
    // the node, protected 1, ordinary 0, ordinary 2. The sizes are read again at each turn, so a
    // list that shrinks during a visit ends its loop early.
    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (!child || child->getLocalZOrder() >= 0) break;
        child->visit(renderer, _modelViewTransform, flags);
    }
    size_t j = 0;
    for (; j < _protectedChildren.size(); ++j) {
        Node* child = _protectedChildren.at(j);
        if (!child || child->getLocalZOrder() >= 0) break;
        child->visit(renderer, _modelViewTransform, flags);
    }
    // The camera test covers this node's own drawing only; its children are visited either way.
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    for (; j < _protectedChildren.size(); ++j) _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);

    d->popMatrix(Stack::MATRIX_STACK_MODELVIEW);
}

void ProtectedNode::setGlobalZOrder(float globalZOrder) {
    Node::setGlobalZOrder(globalZOrder);
    for (Node* child : _protectedChildren) child->setGlobalZOrder(globalZOrder);
}

void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (applyChildren) {
        for (Node* child : _protectedChildren) child->setCameraMask(mask, true);
    }
}

// Node's own events hold the node only while they run; the walks over the
// protected children that follow them hold it as well.

void ProtectedNode::onEnter() {
    ScopedRetain keep(this);
    // Read before Node::onEnter, whose handlers may give this node a parent or take it away.
    const bool enteredAsRoot = getParent() == nullptr;
    Node::onEnter();
    // This node runs already: a protected child added by a handler meanwhile
    // is entered by addProtectedChild, and is not one this walk calls. Once a
    // handler (this node's own enter handler included) made this node leave
    // or took it out of the running tree, the protected children stay out
    // (when it was put back, its caller enters it again, and them with it).
    forEachListed(_protectedChildren, [this, enteredAsRoot](Node* child) {
        if (!child->isRunning() && _running && keepsEntering(enteredAsRoot)) enterChild(child);
    });
}

void ProtectedNode::onEnterTransitionDidFinish() {
    ScopedRetain keep(this);
    Node::onEnterTransitionDidFinish();
    forEachListed(_protectedChildren, [](Node* child) { finishTransitionOf(child); });
}

void ProtectedNode::onExit() {
    ScopedRetain keep(this);
    Node::onExit();
    forEachListed(_protectedChildren, [](Node* child) { exitChild(child); });
}

void ProtectedNode::onExitTransitionDidStart() {
    ScopedRetain keep(this);
    Node::onExitTransitionDidStart();
    forEachListed(_protectedChildren, [](Node* child) { startExitOf(child); });
}

void ProtectedNode::cleanup() {
    ScopedRetain keep(this);
    // One round with the ordinary children's walk.
    const CleanupRound round;
    Node::cleanup();
    forEachListed(_protectedChildren, [](Node* child) { cleanHeld(child); });
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity) {
    // Set first, since the children below are scaled by this value and not by the parent's. The
    // cascade switch governs the ordinary children only.
    _displayedOpacity = scaleChannel(_realOpacity, parentOpacity);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
    for (Node* child : _protectedChildren) child->updateDisplayedOpacity(_displayedOpacity);
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = scaleChannel(_realColor.r, parentColor.r);
    _displayedColor.g = scaleChannel(_realColor.g, parentColor.g);
    _displayedColor.b = scaleChannel(_realColor.b, parentColor.b);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
    for (Node* child : _protectedChildren) child->updateDisplayedColor(_displayedColor);
}

void ProtectedNode::disableCascadeOpacity() {
    _displayedOpacity = _realOpacity;
    // 255 is the full parent value, so this node no longer dims the children. The protected ones
    // get it as well, but the next updateDisplayedOpacity hands them this node's displayed opacity
    // again.
    for (Node* child : _children) child->updateDisplayedOpacity(255);
    for (Node* child : _protectedChildren) child->updateDisplayedOpacity(255);
}

void ProtectedNode::disableCascadeColor() {
    const Color3B white(255, 255, 255);
    for (Node* child : _children) child->updateDisplayedColor(white);
    for (Node* child : _protectedChildren) child->updateDisplayedColor(white);
}

}  // namespace stage2d
