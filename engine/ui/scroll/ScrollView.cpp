/*
 * Builds a scrolling view out of one inner container that holds the children and up to two scroll
 * bars, and keeps size, position, events, focus search and cloning consistent between them. Child
 * calls are forwarded to the container, while the container and the bars are protected children of
 * the view itself. Moves made here pass through setInnerContainerPosition, which marks the cached
 * overshoot stale and then reports bounce and move events through dispatchEvent. Those handlers
 * may drop the view, so the methods that can reach them hold a reference until they finish. The
 * container must exist before nearly any other call, whereas the bars may be missing at any time
 * and are tested for null.
 */
#include "ui/scroll/ScrollView.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/GameClock.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/scroll/ScrollViewBar.h"
#include "ui/scroll/internal/ScrollContainer.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

namespace stage2d::ui {

namespace {
// Built during static initialisation, this ties the name "ScrollView" to createInstance, so the
// factory can make a view from its name alone.
const ObjectFactory::TInfo g_scrollViewFactoryInfo("ScrollView", &ScrollView::createInstance);

// The container's order is lower than the bars', so the bars draw over the scrolled content.
constexpr int kContainerZOrder = 1;
constexpr int kContainerTag = 1;
constexpr int kScrollBarZOrder = 2;
// Container moves have no legacy code.
constexpr int kNoLegacyCode = -1;
}  // namespace

ScrollView::ScrollView() {
    // Made here rather than with the other renderers at init: a view that
    // scripts make with "new" (never initialised) still has its container.
    _innerContainer = ScrollContainer::create();
    // The container and the bars are held as well as shown: a script may take
    // them out of the view (removeAllProtectedChildren) and still call it.
    _innerContainer->retain();
    _innerContainer->setColor(Color3B::WHITE);
    _innerContainer->setOpacity(255);
    _innerContainer->setCascadeColorEnabled(true);
    _innerContainer->setCascadeOpacityEnabled(true);
    addProtectedChild(_innerContainer, kContainerZOrder, kContainerTag);
    setTouchEnabled(true);
    // A scroll view keeps its own touches: an enclosing widget never sees them.
    setPropagateTouchEvents(false);
}

ScrollView::~ScrollView() {
    // Gives up the references taken by the constructor and by initScrollBar; the child list holds
    // its own.
    extension::releaseField(_innerContainer);
    extension::releaseField(_verticalScrollBar);
    extension::releaseField(_horizontalScrollBar);
}

ScrollView* ScrollView::create() {
    // The nothrow form yields null when memory runs out, and the && then skips init, so the helper
    // is told of failure in both cases.
    auto* view = new (std::nothrow) ScrollView();
    return autoreleasedOrNull(view, view && view->init());
}

Ref* ScrollView::createInstance() { return ScrollView::create(); }

std::string ScrollView::getDescription() const { return "ScrollView"; }

// Bars are made here and not in the constructor, so a view that was never initialised can have a
// container but no bars. The base init runs first, and its failure leaves the rest undone.
bool ScrollView::init() {
    if (!Layout::init()) return false;
    setClippingEnabled(true);
    // Dragging is handled by the view, so the container itself does not take touches.
    _innerContainer->setTouchEnabled(false);
    if (_scrollBarEnabled) initScrollBar();
    return true;
}

void ScrollView::onEnter() {
    Layout::onEnter();
    // Without this the per-frame update would not run and a started auto-scroll would never
    // advance.
    scheduleUpdate();
}

void ScrollView::update(float dt) {
    if (_autoScrolling) processAutoScrolling(dt);
}

// Whole milliseconds of the game clock; the fraction is cut off, so two calls within the same
// millisecond give equal values.
int64_t ScrollView::nowMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(GameClock::now().time_since_epoch()).count();
}

// --- scroll bars ---------------------------------------------------------------------------------

void ScrollView::initScrollBar() {
    // Each test names the one direction that rules a bar out, so VERTICAL gets one bar, while BOTH
    // and NONE get two. The null test keeps an existing bar, which makes a repeated call harmless.
    if (_direction != Direction::HORIZONTAL && !_verticalScrollBar) {
        extension::assignRetained(_verticalScrollBar, ScrollViewBar::create(this, Direction::VERTICAL));
        addProtectedChild(_verticalScrollBar, kScrollBarZOrder);
    }
    if (_direction != Direction::VERTICAL && !_horizontalScrollBar) {
        extension::assignRetained(_horizontalScrollBar, ScrollViewBar::create(this, Direction::HORIZONTAL));
        addProtectedChild(_horizontalScrollBar, kScrollBarZOrder);
    }
}

void ScrollView::removeScrollBar() {
    // The bar leaves the child list while the field still points to it, and only then is the
    // view's own reference dropped. The field has to end up null, because initScrollBar creates a
    // bar only for a null field.
    if (_verticalScrollBar) {
        removeProtectedChild(_verticalScrollBar, true);
        extension::releaseField(_verticalScrollBar);
    }
    if (_horizontalScrollBar) {
        removeProtectedChild(_horizontalScrollBar, true);
        extension::releaseField(_horizontalScrollBar);
    }
}

void ScrollView::updateScrollBars(const Vec2& outOfBoundary) {
    if (_verticalScrollBar) _verticalScrollBar->onScrolled(outOfBoundary);
    if (_horizontalScrollBar) _horizontalScrollBar->onScrolled(outOfBoundary);
}

// Setting the current value again returns early, so existing bars keep their width, colour and
// other settings. Turning bars off and on makes new ones, and nothing here carries the old
// settings over.
void ScrollView::setScrollBarEnabled(bool enabled) {
    if (_scrollBarEnabled == enabled) return;
    if (_scrollBarEnabled) removeScrollBar();
    _scrollBarEnabled = enabled;
    if (_scrollBarEnabled) initScrollBar();
}

void ScrollView::setScrollBarPositionFromCorner(const Vec2& position) {
    if (_direction != Direction::HORIZONTAL) setScrollBarPositionFromCornerForVertical(position);
    if (_direction != Direction::VERTICAL) setScrollBarPositionFromCornerForHorizontal(position);
}

void ScrollView::setScrollBarPositionFromCornerForVertical(const Vec2& position) {
    if (_verticalScrollBar) _verticalScrollBar->setPositionFromCorner(position);
}

Vec2 ScrollView::getScrollBarPositionFromCornerForVertical() const {
    return _verticalScrollBar ? _verticalScrollBar->getPositionFromCorner() : Vec2::ZERO;
}

void ScrollView::setScrollBarPositionFromCornerForHorizontal(const Vec2& position) {
    if (_horizontalScrollBar) _horizontalScrollBar->setPositionFromCorner(position);
}

Vec2 ScrollView::getScrollBarPositionFromCornerForHorizontal() const {
    return _horizontalScrollBar ? _horizontalScrollBar->getPositionFromCorner() : Vec2::ZERO;
}

void ScrollView::setScrollBarWidth(float width) {
    if (_verticalScrollBar) _verticalScrollBar->setWidth(width);
    if (_horizontalScrollBar) _horizontalScrollBar->setWidth(width);
}

float ScrollView::getScrollBarWidth() const {
    if (_verticalScrollBar) return _verticalScrollBar->getWidth();
    if (_horizontalScrollBar) return _horizontalScrollBar->getWidth();
    return 0.0f;
}

void ScrollView::setScrollBarColor(const Color3B& color) {
    if (_verticalScrollBar) _verticalScrollBar->setColor(color);
    if (_horizontalScrollBar) _horizontalScrollBar->setColor(color);
}

// The result is a reference, so the fallback has to be a constant that outlives the call and not a
// local value.
const Color3B& ScrollView::getScrollBarColor() const {
    if (_verticalScrollBar) return _verticalScrollBar->getColor();
    if (_horizontalScrollBar) return _horizontalScrollBar->getColor();
    return Color3B::WHITE;
}

void ScrollView::setScrollBarOpacity(uint8_t opacity) {
    if (_verticalScrollBar) _verticalScrollBar->setOpacity(opacity);
    if (_horizontalScrollBar) _horizontalScrollBar->setOpacity(opacity);
}

uint8_t ScrollView::getScrollBarOpacity() const {
    if (_verticalScrollBar) return _verticalScrollBar->getOpacity();
    if (_horizontalScrollBar) return _horizontalScrollBar->getOpacity();
    return 255;
}

void ScrollView::setScrollBarAutoHideEnabled(bool enabled) {
    if (_verticalScrollBar) _verticalScrollBar->setAutoHideEnabled(enabled);
    if (_horizontalScrollBar) _horizontalScrollBar->setAutoHideEnabled(enabled);
}

bool ScrollView::isScrollBarAutoHideEnabled() const {
    if (_verticalScrollBar) return _verticalScrollBar->isAutoHideEnabled();
    if (_horizontalScrollBar) return _horizontalScrollBar->isAutoHideEnabled();
    return false;
}

void ScrollView::setScrollBarAutoHideTime(float seconds) {
    if (_verticalScrollBar) _verticalScrollBar->setAutoHideTime(seconds);
    if (_horizontalScrollBar) _horizontalScrollBar->setAutoHideTime(seconds);
}

float ScrollView::getScrollBarAutoHideTime() const {
    if (_verticalScrollBar) return _verticalScrollBar->getAutoHideTime();
    if (_horizontalScrollBar) return _horizontalScrollBar->getAutoHideTime();
    return 0.0f;
}

// --- settings ------------------------------------------------------------------------------------

void ScrollView::setDirection(Direction direction) {
    // The direction is stored first because initScrollBar reads it to choose the bars. The old
    // bars are dropped even when the direction is unchanged, so bar settings must be applied after
    // this call, as copyClassProperties does.
    _direction = direction;
    if (_scrollBarEnabled) {
        removeScrollBar();
        initScrollBar();
    }
}

void ScrollView::addEventListenerScrollView(Ref* target, SEL_ScrollViewEvent selector) {
    // The target is kept as a plain pointer and not retained, so it must stay alive for as long as
    // it is registered here. Passing null for either argument switches the legacy call off.
    _scrollViewEventListener = target;
    _scrollViewEventSelector = selector;
}

// Calls the legacy selector, then the scroll callback, then the general widget callback. The
// legacy code is passed separately because the two enums part ways after 8: the end of an
// auto-scroll is 9 in the legacy one and 10 in EventType, where 9 is CONTAINER_MOVED.
void ScrollView::dispatchEvent(int legacyCode, EventType event) {
    // A handler may release the last outside reference; this one keeps the remaining callbacks
    // valid. The matching release can destroy the view, so no member may be used after it.
    retain();
    if (legacyCode != kNoLegacyCode && _scrollViewEventListener && _scrollViewEventSelector) {
        (_scrollViewEventListener->*_scrollViewEventSelector)(this, static_cast<ScrollviewEventType>(legacyCode));
    }
    if (_eventCallback) _eventCallback(this, event);
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(event));
    release();
}

// --- size and position of the inner container ------------------------------------------------------

void ScrollView::onSizeChanged() {
    // The container's move reaches the listeners, which may remove the view.
    ScopedRetain keep(this);
    Layout::onSizeChanged();
    _topBoundary = _contentSize.height;
    _rightBoundary = _contentSize.width;
    if (!_innerContainer) return;
    const Size inner = _innerContainer->getContentSize();
    // The container grows to cover the view but does not shrink. With a 200 by 800 container, a
    // view resized to 400 by 300 gives a container of 400 by 800.
    _innerContainer->setContentSize(
        Size(std::max(_contentSize.width, inner.width), std::max(_contentSize.height, inner.height)));
    // With a bottom-left anchor this lines up the top edges: a 300 high view and an 800 high
    // container give y = -500. A resize therefore sends scrolled content back to its top-left
    // corner.
    setInnerContainerPosition(Vec2(0.0f, _contentSize.height - _innerContainer->getContentSize().height));
    // setInnerContainerPosition does not tell the bars, and returns early if the position is
    // unchanged, so they are refreshed here for the new sizes.
    updateScrollBars(getOvershoot(Vec2::ZERO));
}

void ScrollView::setInnerContainerSize(const Size& size) {
    // The container's move reaches the listeners, which may remove the view.
    ScopedRetain keep(this);
    // Each axis is clamped on its own: asking for 100 by 800 in a 200 by 300 view gives 200 by
    // 800.
    const float width = size.width < _contentSize.width ? _contentSize.width : size.width;
    const float height = size.height < _contentSize.height ? _contentSize.height : size.height;
    _innerContainer->setContentSize(Size(width, height));
    Vec2 position = _innerContainer->getPosition();
    const Vec2& anchor = _innerContainer->getAnchorPoint();
    // The edges are read after the resize. If the left edge is not at 0 or the top edge not at the
    // view's top, that axis is realigned, allowing for the anchor. With a view height of 300, a
    // container height of 800 and anchor y 0.5, y becomes 300 - 0.5 * 800 = -100, which puts the
    // top at -100 + 400 = 300.
    if (_innerContainer->getLeftBoundary() != 0.0f) position.x = anchor.x * width;
    if (_innerContainer->getTopBoundary() != _contentSize.height) {
        position.y = _contentSize.height - (1.0f - anchor.y) * height;
    }
    setInnerContainerPosition(position);
    // The container now covers the view and is aligned at the top left, so there is no overshoot
    // to report.
    updateScrollBars(Vec2::ZERO);
}

const Size& ScrollView::getInnerContainerSize() const { return _innerContainer->getContentSize(); }

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    // An unchanged position sends no events, so a listener that sets the same position again does
    // not start a loop.
    if (position.x == _innerContainer->getPosition().x && position.y == _innerContainer->getPosition().y) return;
    // Up to three events may follow, and any handler may drop the view; dispatchEvent's own hold
    // covers only a single event.
    retain();
    _innerContainer->setPosition(position);
    // Must come before getOvershoot, which otherwise could answer with the value cached for the
    // old position.
    _overshootCacheDirty = true;
    if (_bounceEnabled) {
        // The overshoot is the move that would bring the container back, so its sign is opposite
        // to the displacement. In a 300 high view, an 800 high container at y = -520 has its top
        // at 280, giving out.y = 20 and BOUNCE_TOP; at y = 10 it gives -10 and BOUNCE_BOTTOM. A
        // diagonal overshoot sends two events.
        const Vec2 out = getOvershoot(Vec2::ZERO);
        // Side order: top, bottom, left, right.
        if (out.y > 0.0f) dispatchEvent(5, EventType::BOUNCE_TOP);
        if (out.y < 0.0f) dispatchEvent(6, EventType::BOUNCE_BOTTOM);
        if (out.x < 0.0f) dispatchEvent(7, EventType::BOUNCE_LEFT);
        if (out.x > 0.0f) dispatchEvent(8, EventType::BOUNCE_RIGHT);
    }
    // Sent last and regardless of the bounce setting; having no legacy code, it skips the selector
    // listener.
    dispatchEvent(kNoLegacyCode, EventType::CONTAINER_MOVED);
    release();
}

const Vec2& ScrollView::getInnerContainerPosition() const { return _innerContainer->getPosition(); }

// --- children --------------------------------------------------------------------------------------

void ScrollView::addChild(Node* child) { ScrollView::addChild(child, child->getLocalZOrder(), child->getTag()); }

// The qualified call bypasses virtual dispatch, so a subclass that overrides the three-argument
// form is not entered from here.
void ScrollView::addChild(Node* child, int localZOrder) { ScrollView::addChild(child, localZOrder, child->getTag()); }

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    // Checked before anything is changed, so a refused child keeps its global order and is not
    // added.
    if (refusesChild(child, "ScrollView::addChild")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    // Copied once, at the time of adding, so the child is drawn in the same global order as the
    // view.
    child->setGlobalZOrder(_globalZOrder);
    _innerContainer->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    if (refusesChild(child, "ScrollView::addChild")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    child->setGlobalZOrder(_globalZOrder);
    _innerContainer->addChild(child, localZOrder, name);
}

// Only the container is searched, so the bars and the container itself are not found by tag or
// name.
Node* ScrollView::getChildByTag(int tag) const { return _innerContainer->getChildByTag(tag); }

Node* ScrollView::getChildByName(const std::string& name) const { return _innerContainer->getChildByName(name); }

// This is the container's own list, not a copy, and it leaves out the protected children.
Vector<Node*>& ScrollView::getChildren() { return _innerContainer->getChildren(); }

const Vector<Node*>& ScrollView::getChildren() const {
    // Inside a const method the pointer is const but the container is not, so a plain call would
    // pick the non-const overload; the cast selects the const one.
    return static_cast<const Layout*>(_innerContainer)->getChildren();
}

ssize_t ScrollView::getChildrenCount() const { return _innerContainer->getChildrenCount(); }

// The view is held too: the container's work on a child may run a handler
// that frees the view, and with it the container.
void ScrollView::removeChild(Node* child, bool cleanup) {
    auto keep = ScopedRetain::ifReferenced(this);
    _innerContainer->removeChild(child, cleanup);
}

void ScrollView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    auto keep = ScopedRetain::ifReferenced(this);
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

// The type belongs to the container because it arranges the items. getLayoutType reads it back
// from there, and findNextFocusedWidget depends on that answer.
void ScrollView::setLayoutType(Type type) { _innerContainer->setLayoutType(type); }

Layout::Type ScrollView::getLayoutType() const { return _innerContainer->getLayoutType(); }

// The view's own layout type stays absolute: this only clears the pending flag.
void ScrollView::doLayout() { Layout::doLayout(); }

// A vertical or horizontal view answers with its inner container, which holds
// the items. A search handed into the view by its parent layout is handed on
// into the container, which picks the item nearest to where the focus comes
// from. A search the container passes up (the move leaves the items) goes on
// to the view's own parent layout, with the view as the place it leaves: sent
// back down into the container it came from, it ended there, and the focus
// could never leave the list. As a layout does, the view ends a search that
// comes back to it while it runs, and the focus stays: a view of absolute type
// with no layout above it, asked from itself, hands the question to itself,
// which asked again without end. The view is held: a focus listener the
// search reports to may remove it.
Widget* ScrollView::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    if (_searchingFocusInView) return current;
    ScopedRetain keep(this);
    _searchingFocusInView = true;
    const Type type = getLayoutType();
    // Reads the flag and clears it in one step, so a later search that starts inside the view is
    // not mistaken for one handed in.
    const bool handedIn = std::exchange(_isFocusPassing, false);
    Widget* next = nullptr;
    if (type != Type::VERTICAL && type != Type::HORIZONTAL) {
        // Calls Widget's version directly, passing over Layout's, because there is no row or
        // column of items to step through.
        next = Widget::findNextFocusedWidget(direction, current);
    } else if (handedIn) {
        // The flag tells the container that the search comes from outside, and it is given itself
        // as the starting place because no item has the focus yet.
        _innerContainer->_isFocusPassing = true;
        next = _innerContainer->findNextFocusedWidget(direction, _innerContainer);
    } else if (current == _innerContainer) {
        next = Widget::findNextFocusedWidget(direction, this);
    } else {
        // The search started from something inside, so the container looks for the neighbour of
        // that widget.
        next = _innerContainer->findNextFocusedWidget(direction, current);
    }
    // Each branch reaches this line, so the guard cannot stay set. It is cleared while `keep`
    // still holds the view.
    _searchingFocusInView = false;
    return next;
}

// --- cloning ---------------------------------------------------------------------------------------

Widget* ScrollView::createCloneInstance() { return ScrollView::create(); }

// Clones the model container's widgets in list order, each added with its own z order and tag.
// Plain nodes that are not widgets are skipped, as is a widget whose clone is null.
void ScrollView::cloneChildWidgets(Widget* model) {
    auto* view = dynamic_cast<ScrollView*>(model);
    if (!view) return;
    for (Node* child : view->_innerContainer->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (Widget* copy = widget->clone()) addChild(copy);
        }
    }
}

// The order matters: the direction rebuilds the bars, so the bar settings come last. A model that
// is not a ScrollView leaves this view unchanged.
void ScrollView::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<ScrollView*>(widget);
    if (!model) return;
    Layout::copyClassProperties(model);
    setDirection(model->_direction);
    setInnerContainerPosition(model->getInnerContainerPosition());
    setInnerContainerSize(model->getInnerContainerSize());
    _topBoundary = model->_topBoundary;
    _bottomBoundary = model->_bottomBoundary;
    _leftBoundary = model->_leftBoundary;
    _rightBoundary = model->_rightBoundary;
    _pressActive = model->_pressActive;
    _childTouchCancelDistanceInInch = model->_childTouchCancelDistanceInInch;
    _recentMoveDeltas = model->_recentMoveDeltas;
    _recentMoveDurations = model->_recentMoveDurations;
    _lastMoveTimestamp = model->_lastMoveTimestamp;
    // The whole state of a running auto-scroll is taken over, so a view cloned 0.2 seconds into a
    // 0.5 second scroll has the same 0.3 seconds left.
    _autoScrolling = model->_autoScrolling;
    _autoScrollEasesOut = model->_autoScrollEasesOut;
    _autoScrollStartPosition = model->_autoScrollStartPosition;
    _autoScrollTargetDelta = model->_autoScrollTargetDelta;
    _autoScrollTotalTime = model->_autoScrollTotalTime;
    _autoScrollElapsed = model->_autoScrollElapsed;
    _autoScrollStartedOutside = model->_autoScrollStartedOutside;
    _autoScrollBraking = model->_autoScrollBraking;
    _autoScrollBrakingStartPosition = model->_autoScrollBrakingStartPosition;
    _inertiaScrollEnabled = model->_inertiaScrollEnabled;
    _bounceEnabled = model->_bounceEnabled;
    // The clone reports to the same target and callbacks as its model. They are copied after the
    // position and size, so the moves made above do not reach the model's scroll listeners.
    _scrollViewEventListener = model->_scrollViewEventListener;
    _scrollViewEventSelector = model->_scrollViewEventSelector;
    _eventCallback = model->_eventCallback;
    _widgetEventCallback = model->_widgetEventCallback;
    // Has to precede the settings below, since the setters ignore a bar that does not exist.
    setScrollBarEnabled(model->_scrollBarEnabled);
    if (_scrollBarEnabled) {
        if (_direction != Direction::HORIZONTAL) {
            setScrollBarPositionFromCornerForVertical(model->getScrollBarPositionFromCornerForVertical());
        }
        if (_direction != Direction::VERTICAL) {
            setScrollBarPositionFromCornerForHorizontal(model->getScrollBarPositionFromCornerForHorizontal());
        }
        setScrollBarWidth(model->getScrollBarWidth());
        setScrollBarColor(model->getScrollBarColor());
        setScrollBarAutoHideEnabled(model->isScrollBarAutoHideEnabled());
        setScrollBarAutoHideTime(model->getScrollBarAutoHideTime());
    }
}

}  // namespace stage2d::ui
