/*
 * Draws a scroll view's content while leaving out the children that are out of sight. visit gets
 * the view's area from visibleWindow, in the container's own coordinates, and tests each ordinary
 * child's bounding box against it; without a window the whole pass goes to Layout. childLeft and
 * loopsFocus look the parent up by cast at each call, so under another kind of node they add
 * nothing to the Layout behaviour.
 */
#include "ui/scroll/internal/ScrollContainer.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/math/AffineTransform.h"
#include "scene/director/Director.h"
#include "ui/scroll/ScrollView.h"

#include <new>

namespace stage2d::ui {

ScrollContainer* ScrollContainer::create() {
    auto* container = new (std::nothrow) ScrollContainer();
    return autoreleasedOrNull(container, container && container->init());
}

void ScrollContainer::childLeft(Node* child, const Vector<Node*>& list) {
    Layout::childLeft(child, list);
    // The container's own parts (protected children) are no view's items.
    if (&list != &_children) return;
    if (auto* view = dynamic_cast<ScrollView*>(_parent)) view->onInnerChildLeft(child);
}

bool ScrollContainer::loopsFocus() const {
    auto* view = dynamic_cast<Layout*>(_parent);
    return Layout::loopsFocus() || (view != nullptr && view->isLoopFocus());
}

bool ScrollContainer::visibleWindow(Rect* window) const {
    auto* view = dynamic_cast<Layout*>(_parent);
    if (!view || !view->isClippingEnabled()) return false;
    // The view's rectangle is carried back through the container's transform: with an unscaled
    // container whose origin is at (0, -300) in a 200 by 100 view, the window spans (0, 300) to
    // (200, 400).
    const Size& size = view->getContentSize();
    *window = RectApplyAffineTransform(Rect(0, 0, size.width, size.height), getParentToNodeAffineTransform());
    return true;
}

void ScrollContainer::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Rect window;
    Director* d = director();
    if (!_visible || !_culling || isClippingEnabled() || d == nullptr || !visibleWindow(&window)) {
        Layout::visit(renderer, parentTransform, parentFlags);
        return;
    }
    // Layout is settled before any box is tested, since it may move children into or out of the
    // window.
    adaptRenderers();
    doLayout();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // A child skipped in an earlier frame missed the moves of that frame.
    const uint32_t childFlags = flags | FLAGS_TRANSFORM_DIRTY;
    auto shows = [&window](Node* child) {
        const Size& size = child->getContentSize();
        return size.width <= 0.0f || size.height <= 0.0f || child->getBoundingBox().intersectsRect(window);
    };

    d->pushModelView(_modelViewTransform);
    sortAllChildren();
    sortAllProtectedChildren();
    // Both indexes carry on into the later loops, which relies on the sorting above: negative
    // orders go behind draw, the rest in front. Protected children are never culled.
    std::size_t i = 0;
    for (; i < _children.size() && _children.at(i)->getLocalZOrder() < 0; ++i) {
        if (shows(_children.at(i))) _children.at(i)->visit(renderer, _modelViewTransform, childFlags);
    }
    std::size_t j = 0;
    for (; j < _protectedChildren.size() && _protectedChildren.at(j)->getLocalZOrder() < 0; ++j) {
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, childFlags);
    }
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    for (; j < _protectedChildren.size(); ++j)
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, childFlags);
    for (; i < _children.size(); ++i) {
        if (shows(_children.at(i))) _children.at(i)->visit(renderer, _modelViewTransform, childFlags);
    }
    d->popModelView();
}

}  // namespace stage2d::ui
