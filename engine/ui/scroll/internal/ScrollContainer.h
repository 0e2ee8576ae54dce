#pragma once

#include "ui/layout/Layout.h"

namespace stage2d::ui {

// The inner container of a scroll view: a plain layout that, while its view
// clips, does not visit the children lying wholly outside the view's window
// (they could not show), so a long list costs only what is seen. Skipped
// children keep a stale transform: the children it does visit are therefore
// told their transform changed, which costs little, as few are visited.
class ScrollContainer : public Layout {
public:
    static ScrollContainer* create();

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

private:
    // The view's window in this container's coordinates; false when the
    // parent is not a clipping layout (every child is then visited).
    bool visibleWindow(Rect* window) const;
};

}  // namespace stage2d::ui
