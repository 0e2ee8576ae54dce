// How a layout answers "which widget is next in this direction": walking its
// children in order, handing the search into child layouts, wrapping around
// when it loops, or passing the question to its own parent layout.
#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "ui/layout/Layout.h"

#include <algorithm>
#include <cmath>

namespace stage2d::ui {

namespace {
// Start value for the searches for a smallest distance and, negated, for a largest one, so that
// the first real distance replaces it.
constexpr float kFarAway = 3.4028235e38f;

// The result is relative to the widget's own origin, ready for convertToWorldSpace.
Vec2 middle(const Size& size) { return Vec2(size.width / 2, size.height / 2); }

float distanceBetween(const Vec2& a, const Vec2& b) { return a.distance(b); }
}  // namespace

// Layouts hand the question to their children and parents: a search that
// comes back to a layout already searching (layouts handing it to each other
// with no widget to settle on) ends there, and the focus stays. The layout is
// held: a focus listener the search reports to may remove it.
Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    if (_searchingFocus) {
        // The caller may have set this flag just before handing the search over. Left on, it would
        // make the next, unrelated search here look like one handed in.
        _isFocusPassing = false;
        return current;
    }
    ScopedRetain keep(this);
    _searchingFocus = true;
    Widget* next = searchNextFocusedWidget(direction, current);
    _searchingFocus = false;
    return next;
}

Widget* Layout::searchNextFocusedWidget(FocusDirection direction, Widget* current) {
    // Two kinds of search arrive here. Either the layout has the focus itself or was handed the
    // search by whoever set _isFocusPassing, and must pass it on; or one of its children asks for
    // its neighbour, which is the part after this block. The flag serves for one call and is
    // cleared at once.
    if (_isFocusPassing || isFocused()) {
        auto* parent = dynamic_cast<Layout*>(_parent);
        _isFocusPassing = false;
        if (_passFocusToChild) {
            Widget* w = passFocusToChild(direction, current);
            if (!w) return nullptr;
            // Getting a layout back means that the search ended on a container and not on a plain
            // widget, as when no child here has focus enabled. The parent then carries on from
            // this layout; with no parent layout, the container itself is the answer.
            if (dynamic_cast<Layout*>(w) && parent) {
                parent->_isFocusPassing = true;
                return parent->findNextFocusedWidget(direction, this);
            }
            return w;
        }
        // A layout that does not pass focus to its children hands the question upwards, and the
        // topmost one settles on itself.
        if (!parent) return this;
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
    }
    // A plain widget without the focus is no starting point for a move, so it comes straight back,
    // as null does.
    if (!current || (!current->isFocused() && !dynamic_cast<Layout*>(current))) return current;

    // Used for moves across the layout's axis, such as LEFT in a vertical one, where no child can
    // be the answer. The search leaves with this layout as its starting point if an outer layout
    // has something further on or loops in that direction; otherwise the focus stays put.
    auto edgeRule = [&]() -> Widget* {
        if (!isLastWidgetInContainer(this, direction) || isWidgetAncestorSupportLoopFocus(current, direction)) {
            return Widget::findNextFocusedWidget(direction, this);
        }
        return current;
    };
    switch (_layoutType) {
        case Type::VERTICAL:
            switch (direction) {
                case FocusDirection::UP:
                    // Child order runs from top to bottom here, so UP is a step back in the list
                    // and DOWN a step forward.
                    return getPreviousFocusedWidget(direction, current);
                case FocusDirection::DOWN:
                    return getNextFocusedWidget(direction, current);
                case FocusDirection::LEFT:
                case FocusDirection::RIGHT:
                    return edgeRule();
            }
            return current;
        case Type::HORIZONTAL:
            switch (direction) {
                case FocusDirection::LEFT:
                    return getPreviousFocusedWidget(direction, current);
                case FocusDirection::RIGHT:
                    return getNextFocusedWidget(direction, current);
                case FocusDirection::UP:
                case FocusDirection::DOWN:
                    return edgeRule();
            }
            return current;
        default:
            // Other layout types give their children no order to walk, so the focus does not move.
            return current;
    }
}

ssize_t Layout::getIndexOfChild(Widget* child) const {
    const auto& children = _children;
    // Plain nodes count as well, so the index fits _children directly; a widget that is not a
    // child gives -1.
    for (ssize_t i = 0; i < static_cast<ssize_t>(children.size()); ++i) {
        if (children.at(i) == child) return i;
    }
    return -1;
}

Widget* Layout::getChildWidgetByIndex(ssize_t index) const {
    const ssize_t count = static_cast<ssize_t>(_children.size());
    // Looks from the index to the end first and then backwards from just before it. With a widget
    // at 0 and plain nodes at 1 and 2, index 1 yields the widget at 0. The result can therefore
    // lie on either side of the index, which callers walking in one direction have to check.
    for (ssize_t i = index < 0 ? 0 : index; i < count; ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) return widget;
    }
    // An index past the end starts at the last child. After a negative one this loop does not run,
    // because the first loop has already covered the whole list.
    for (ssize_t i = (index < count ? index : count) - 1; i >= 0; --i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) return widget;
    }
    return nullptr;
}

// A candidate with focus enabled takes the focus (a layout gets the search
// handed in); one with focus disabled makes the walk go on from it.
Widget* Layout::treatCandidate(FocusDirection direction, Widget* current, Widget* candidate, bool forward) {
    if (candidate->isFocusEnabled()) {
        if (auto* layout = dynamic_cast<Layout*>(candidate)) {
            // Must be set before the call, as it tells the child layout to pass the search inwards
            // and not to treat it as a question from one of its own children.
            layout->_isFocusPassing = true;
            return layout->findNextFocusedWidget(direction, layout);
        }
        // Sent only for a plain widget; when the candidate is a layout, the search inside it
        // reports the change of focus.
        dispatchFocusEvent(current, candidate);
        return candidate;
    }
    // The walk goes on from the disabled candidate and not from the original widget, so each round
    // moves on by at least one child.
    return forward ? getNextFocusedWidget(direction, candidate) : getPreviousFocusedWidget(direction, candidate);
}

Widget* Layout::getPreviousFocusedWidget(FocusDirection direction, Widget* current) {
    // The first child gives -1 and a widget not found here -2; both go on to the rules for the end
    // of the list.
    const ssize_t previous = getIndexOfChild(current) - 1;
    if (previous >= 0) {
        Widget* candidate = getChildWidgetByIndex(previous);
        // The nearest widget may lie after the index (only plain nodes before it):
        // that is no step backwards, and walking on from it would never end.
        if (!candidate || candidate == current || getIndexOfChild(candidate) > previous) return current;
        return treatCandidate(direction, current, candidate, false);
    }
    if (loopsFocus()) {
        // Without an enabled child, wrapping would send the walk round the list for ever, since
        // disabled candidates are stepped over.
        if (checkFocusEnabledChild()) {
            Widget* candidate = getChildWidgetByIndex(static_cast<ssize_t>(_children.size()) - 1);
            if (!candidate || candidate == current) return current;
            return treatCandidate(direction, current, candidate, false);
        }
        // Nothing can take the focus: a layout stays as the answer, while for a plain child the
        // widget that holds the focus now is returned.
        return dynamic_cast<Layout*>(current) ? current : s_focusedWidget;
    }
    // This layout is used up in the given direction, so the question moves outwards if an outer
    // layout has a sibling further on or an ancestor loops along this axis.
    if (!isLastWidgetInContainer(current, direction) || isWidgetAncestorSupportLoopFocus(this, direction)) {
        return Widget::findNextFocusedWidget(direction, this);
    }
    return dynamic_cast<Layout*>(current) ? current : s_focusedWidget;
}

Widget* Layout::getNextFocusedWidget(FocusDirection direction, Widget* current) {
    const ssize_t index = getIndexOfChild(current);
    // A widget that is not a child here starts the walk at the first child.
    const ssize_t next = index < 0 ? 0 : index + 1;
    if (next < static_cast<ssize_t>(_children.size())) {
        Widget* candidate = getChildWidgetByIndex(next);
        if (!candidate) return current;
        // Only plain nodes after the index: the nearest widget lies before it.
        if (candidate == current || getIndexOfChild(candidate) < next) return current;
        return treatCandidate(direction, current, candidate, true);
    }
    if (loopsFocus()) {
        if (checkFocusEnabledChild()) {
            // Wraps to the front, or to the first widget after it when plain nodes lead the list.
            Widget* candidate = getChildWidgetByIndex(0);
            if (!candidate || candidate == current) return current;
            return treatCandidate(direction, current, candidate, true);
        }
        return dynamic_cast<Layout*>(current) ? current : s_focusedWidget;
    }
    if (!isLastWidgetInContainer(current, direction) || isWidgetAncestorSupportLoopFocus(this, direction)) {
        return Widget::findNextFocusedWidget(direction, this);
    }
    return dynamic_cast<Layout*>(current) ? current : s_focusedWidget;
}

bool Layout::checkFocusEnabledChild() const {
    // Looks at direct children only: a nested layout counts by its own flag, whatever it contains.
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) return true;
    }
    return false;
}

Widget* Layout::findFocusEnabledChildWidgetByIndex(ssize_t index) {
    const ssize_t count = static_cast<ssize_t>(_children.size());
    // Goes once round the list from the index: with four children and index 2 the order is 2, 3,
    // 0, 1. An empty list never enters the loop, so the modulo by count cannot divide by zero.
    for (ssize_t step = 0; step < count; ++step) {
        const ssize_t i = ((index < 0 ? 0 : index) + step) % count;
        auto* widget = dynamic_cast<Widget*>(_children.at(i));
        if (widget && widget->isFocusEnabled()) return widget;
    }
    return nullptr;
}

bool Layout::isLastWidgetInContainer(Widget* widget, FocusDirection direction) const {
    auto* parent = dynamic_cast<Layout*>(widget->getParent());
    // A widget outside any layout has nothing beyond it, which ends the recursion outwards.
    if (!parent) return true;
    const auto& siblings = parent->getChildren();
    // A scroll view lists its inner container's items as its own children, not
    // the container: the items' ends are the view's ends. Read as one of the
    // items (neither first nor last), the container sent every move past the
    // last item up to the view, which settled on itself.
    if (std::find(siblings.begin(), siblings.end(), widget) == siblings.end()) {
        return isLastWidgetInContainer(parent, direction);
    }
    const bool first = !siblings.empty() && siblings.front() == widget;
    const bool last = !siblings.empty() && siblings.back() == widget;
    switch (parent->getLayoutType()) {
        case Type::HORIZONTAL:
            // Along the axis the widget must be at the end here and the container at the end of
            // its own parent, and so on outwards. RIGHT from the last item of a row is therefore
            // false as long as an enclosing row has something after it.
            if (direction == FocusDirection::LEFT) return first && isLastWidgetInContainer(parent, direction);
            if (direction == FocusDirection::RIGHT) return last && isLastWidgetInContainer(parent, direction);
            // Across the axis this container offers no neighbour, so only the outer layouts
            // decide.
            return isLastWidgetInContainer(parent, direction);
        case Type::VERTICAL:
            if (direction == FocusDirection::UP) return first && isLastWidgetInContainer(parent, direction);
            if (direction == FocusDirection::DOWN) return last && isLastWidgetInContainer(parent, direction);
            return isLastWidgetInContainer(parent, direction);
        default:
            // A type without an order has no last child, so callers let the search go outwards.
            return false;
    }
}

bool Layout::isWidgetAncestorSupportLoopFocus(Widget* widget, FocusDirection direction) const {
    // Starts at the widget's parent, so the widget's own loop setting does not count.
    for (auto* parent = dynamic_cast<Layout*>(widget->getParent()); parent;
         parent = dynamic_cast<Layout*>(parent->getParent())) {
        // Ancestors that do not loop are skipped whatever their type, while a looping one counts
        // only if its axis matches the direction.
        if (!parent->isLoopFocus()) continue;
        switch (parent->getLayoutType()) {
            case Type::HORIZONTAL:
                if (direction == FocusDirection::LEFT || direction == FocusDirection::RIGHT) return true;
                break;
            case Type::VERTICAL:
                if (direction == FocusDirection::UP || direction == FocusDirection::DOWN) return true;
                break;
            default:
                // A looping ancestor without an axis ends the search, even if layouts further out
                // would loop.
                return false;
        }
    }
    return false;
}

// --- handing the focus into a layout -------------------------------------------------------------

Widget* Layout::passFocusToChild(FocusDirection direction, Widget* current) {
    // Returning the layout itself tells searchNextFocusedWidget that nothing inside can take the
    // focus, and it then asks the parent.
    if (!checkFocusEnabledChild()) return this;
    Widget* previous = s_focusedWidget;
    // Has to run before the callback is used, because it picks the callback to match where the
    // focus is coming from. Distances are measured from the widget that has the focus, not from
    // current, which may be this layout.
    chooseSearchFunction(direction, previous);
    const int index = passFocusCallback ? passFocusCallback(direction, previous) : 0;
    Widget* w = getChildWidgetByIndex(index);
    if (auto* layout = dynamic_cast<Layout*>(w)) {
        // The index led to a nested layout, so the same hand-in is repeated one level down until a
        // plain widget is reached or the search turns back.
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    dispatchFocusEvent(current, w);
    return w;
}

void Layout::chooseSearchFunction(FocusDirection direction, Widget* base) {
    if (!base) return;
    Widget* first = findFirstNonLayoutWidget();
    if (!first) return;
    // Compares the focused widget with the first plain widget in here to tell a normal step from a
    // wrap. Moving RIGHT from x = 100 to widgets at 300 and 400 takes the nearest, 300. Moving
    // RIGHT from x = 500 to widgets at 100, 200 and 300 means the focus has come round, so the
    // farthest, 100, is the proper entry.
    const Vec2 b = getWorldCenterPoint(base);
    const Vec2 q = getWorldCenterPoint(first);
    bool nearest;
    switch (direction) {
        case FocusDirection::LEFT:
            nearest = b.x > q.x;
            break;
        case FocusDirection::RIGHT:
            nearest = b.x <= q.x;
            break;
        case FocusDirection::UP:
            // World y grows upwards, so a layout above has the larger y.
            nearest = q.y > b.y;
            break;
        case FocusDirection::DOWN:
            nearest = q.y < b.y;
            break;
        default:
            // An unknown direction keeps whatever callback was set before.
            return;
    }
    if (nearest) {
        passFocusCallback = [this](FocusDirection d, Widget* w) { return findNearestChildWidgetIndex(d, w); };
    } else {
        passFocusCallback = [this](FocusDirection d, Widget* w) { return findFarthestChildWidgetIndex(d, w); };
    }
}

int Layout::findFirstFocusEnabledWidgetIndex() {
    int index = 0;
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) return index;
        // Counts children that are not widgets too, so the result can be used as an index into
        // _children. The 0 returned when none is enabled looks the same as a match on the first
        // child.
        ++index;
    }
    return 0;
}

int Layout::findNearestChildWidgetIndex(FocusDirection direction, Widget* base) {
    // With no other widget to measure from, the first child that can take the focus is used.
    if (!base || base == this) return findFirstFocusEnabledWidgetIndex();
    const int d = static_cast<int>(direction);
    // The direction is only checked for range; the distance does not depend on it.
    if (d < 0 || d > 3) return 0;
    const Vec2 p = getWorldCenterPoint(base);
    float best = kFarAway;
    int found = 0;
    int index = 0;
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) {
            auto* layout = dynamic_cast<Layout*>(widget);
            // A child layout is judged by the closest content inside it, not by its own centre, so
            // a long row counts as near when one end of it is.
            const float distance =
                layout ? layout->calculateNearestDistance(base) : distanceBetween(getWorldCenterPoint(widget), p);
            // The strict comparison lets the earlier child win a tie.
            if (distance < best) {
                best = distance;
                found = index;
            }
        }
        ++index;
    }
    return found;
}

int Layout::findFarthestChildWidgetIndex(FocusDirection direction, Widget* base) {
    if (!base || base == this) return findFirstFocusEnabledWidgetIndex();
    const int d = static_cast<int>(direction);
    if (d < 0 || d > 3) return 0;
    const Vec2 p = getWorldCenterPoint(base);
    // Starts below any distance, so even a child at distance 0 is accepted.
    float best = -kFarAway;
    int found = 0;
    int index = 0;
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) {
            auto* layout = dynamic_cast<Layout*>(widget);
            // A child layout counts by its most distant content, matching the entry from the far
            // side.
            const float distance =
                layout ? layout->calculateFarthestDistance(base) : distanceBetween(getWorldCenterPoint(widget), p);
            if (distance > best) {
                best = distance;
                found = index;
            }
        }
        ++index;
    }
    return found;
}

float Layout::calculateNearestDistance(Widget* base) {
    const Vec2 p = getWorldCenterPoint(base);
    float best = kFarAway;
    for (Node* child : _children) {
        float distance;
        // Nested layouts are searched whether or not their own focus flag is set; only plain
        // widgets are filtered by it here.
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            distance = layout->calculateNearestDistance(base);
        } else if (auto* widget = dynamic_cast<Widget*>(child); widget && widget->isFocusEnabled()) {
            distance = distanceBetween(getWorldCenterPoint(widget), p);
        } else {
            continue;
        }
        // Distances inside layouts are cut to whole units, so 10.9 counts as 10. In
        // findNearestChildWidgetIndex such a layout wins over a plain widget at 10.5, whose
        // distance is not cut.
        distance = static_cast<float>(truncateToInt64(distance));
        if (distance < best) best = distance;
    }
    // With no child to measure, the start value comes back, and it cannot win the strict
    // comparison in the caller.
    return best;
}

float Layout::calculateFarthestDistance(Widget* base) {
    const Vec2 p = getWorldCenterPoint(base);
    float best = -kFarAway;
    for (Node* child : _children) {
        float distance;
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            distance = layout->calculateFarthestDistance(base);
        } else if (auto* widget = dynamic_cast<Widget*>(child); widget && widget->isFocusEnabled()) {
            distance = distanceBetween(getWorldCenterPoint(widget), p);
        } else {
            continue;
        }
        distance = static_cast<float>(truncateToInt64(distance));
        if (distance > best) best = distance;
    }
    // Likewise the negative start value, which loses against every real distance.
    return best;
}

Vec2 Layout::getWorldCenterPoint(Widget* widget) const {
    auto* layout = dynamic_cast<Layout*>(widget);
    // A layout's own content size may differ from the area its children fill, so the centre is
    // taken from the children's total. World coordinates make widgets under different parents
    // comparable.
    const Size size = layout ? layout->getChildrenTotalLayoutSize() : widget->getContentSize();
    return widget->convertToWorldSpace(middle(size));
}

Size Layout::getChildrenTotalLayoutSize() const {
    Size total;
    int count = 0;
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            const Size size = layout->getChildrenTotalLayoutSize();
            total.width += size.width;
            total.height += size.height;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            ++count;
            Margin margin;
            if (LayoutParameter* parameter = widget->getLayoutParameter()) margin = parameter->getMargin();
            const Size& size = widget->getContentSize();
            // Half of the two side margins is added: 10 on the left and 20 on the right add 15.
            total.width += size.width + (margin.left + margin.right) * 0.5f;
            total.height += size.height + (margin.top + margin.bottom) * 0.5f;
        }
    }
    if (count > 0) {
        const float n = static_cast<float>(count);
        // Both directions were summed above, but along the cross axis children lie side by side,
        // so that sum is brought down to an average. Three widgets of heights 20, 30 and 40 in a
        // row sum to 90, and 90 - 30 * 2 leaves 30.
        if (_layoutType == Type::HORIZONTAL) total.height -= total.height / n * (n - 1);
        if (_layoutType == Type::VERTICAL) total.width -= total.width / n * (n - 1);
    }
    return total;
}

Widget* Layout::findFirstNonLayoutWidget() {
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            // Depth first in child order; a nested layout without any plain widget is passed over
            // and the next sibling tried. The focus flag plays no part, as chooseSearchFunction
            // needs the widget only as a point of reference.
            if (Widget* found = layout->findFirstNonLayoutWidget()) return found;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace stage2d::ui
