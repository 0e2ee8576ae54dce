#pragma once

#include "ui/layout/Layout.h"

namespace stage2d::ui {

// The inner container of a scroll view: a plain layout that, once told to
// and while its view clips, does not visit the children whose box lies wholly
// outside the view's window, so a long list costs only what is seen. List
// views turn it on: their items are laid out by their boxes. A child without
// a size is always visited (its own children may lie anywhere). Skipped
// children keep a stale transform: the children it does visit are therefore
// told their transform changed, which costs little, as few are visited.
class ScrollContainer : public Layout {
public:
    static ScrollContainer* create();

    void setCullingEnabled(bool enabled) { _culling = enabled; }
    bool isCullingEnabled() const { return _culling; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    // Tells the view a child left, whichever removal took it out.
    void childLeft(Node* child, const Vector<Node*>& list) override;

protected:
    // The walk over the items wraps around when the view's loop focus is on:
    // a script sets it on the view, which answers for its items.
    bool loopsFocus() const override;

private:
    // The view's window in this container's coordinates; false when the
    // parent is not a clipping layout (every child is then visited).
    bool visibleWindow(Rect* window) const;

    bool _culling = false;
};

}  // namespace stage2d::ui
