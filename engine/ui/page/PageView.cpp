/*
 * Keeps a list settled on one page at a time and a row of dots in step with it. A press records
 * the page it starts on, container moves measure the centred page again, and a release either lets
 * the magnetic scroll settle or scrolls to a neighbour. When an auto-scroll ends, the hook on the
 * scroll callback compares the recorded page with the current one and reports a turn if they
 * differ. The indicator is optional, so code that touches it checks for null, and its place is
 * kept as a fraction of the view size so that it survives a resize.
 */
#include "ui/page/PageView.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/page/PageViewIndicator.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_pageViewFactoryInfo("PageView", &PageView::createInstance);

constexpr int kIndicatorZOrder = 10000;
const Color3B kSelectedIndexColor(100, 100, 255);
// A release slower than this (points per second) snaps back to the nearest page.
constexpr float kPageTurnSpeed = 500.0f;
// Passed as both the view's and the item's anchor, so the middle of a page lands on the middle of
// the view.
const Vec2 kMiddle(0.5f, 0.5f);

// What an indicator that does not exist would show.
constexpr float kDefaultSpace = 23.0f;
constexpr float kDefaultScale = 1.0f;
}  // namespace

PageView::PageView() = default;

PageView::~PageView() { extension::releaseField(_indicator); }

PageView* PageView::create() {
    // A failed allocation gives null here, which is why init is reached only through the null test
    // below.
    auto* view = new (std::nothrow) PageView();
    return autoreleasedOrNull(view, view && view->init());
}

Ref* PageView::createInstance() { return PageView::create(); }

std::string PageView::getDescription() const { return "PageView"; }

bool PageView::init() {
    if (!ListView::init()) return false;
    // No indicator exists yet, so on this class's side the call only stores the direction's
    // default dot position.
    setDirection(Direction::HORIZONTAL);
    setMagneticType(MagneticType::CENTER);
    setScrollBarEnabled(false);
    return true;
}

// --- pages -------------------------------------------------------------------------------------------

void PageView::addPage(Widget* page) { pushBackCustomItem(page); }

void PageView::insertPage(Widget* page, int index) { insertCustomItem(page, index); }

void PageView::removePage(Widget* page) { removeItem(getIndex(page)); }

void PageView::removePageAtIndex(ssize_t index) { removeItem(index); }

void PageView::removeAllPages() { removeAllItems(); }

// The flag is ignored: the page goes in at the index just as with insertPage.
void PageView::addWidgetToPage(Widget* page, ssize_t index, bool) { insertCustomItem(page, index); }

ssize_t PageView::centerItemIndex() const { return getIndex(getCenterItemInCurrentView()); }

void PageView::setCurrentPageIndex(ssize_t index) { jumpToItem(index, kMiddle, kMiddle); }

// While a layout is pending the stored index may be out of date, so it is measured again. The
// layout itself is not run here.
ssize_t PageView::getCurrentPageIndex() {
    if (_containerLayoutDirty) _currentPageIndex = centerItemIndex();
    return _currentPageIndex;
}

// Measures at each call and leaves the stored index alone, unlike getCurrentPageIndex.
ssize_t PageView::getCurPageIndex() const { return centerItemIndex(); }

void PageView::scrollToPage(ssize_t index) { scrollToItem(index, -1.0f); }

void PageView::scrollToPage(ssize_t index, float time) { scrollToItem(index, time); }

void PageView::scrollToItem(ssize_t index) { scrollToItem(index, -1.0f); }

// A negative time stands for the view's own scroll time: -1 gives _scrollTime, while 0 and 0.5 are
// passed on as they are.
void PageView::scrollToItem(ssize_t index, float time) {
    // The destination comes from the item positions, which are out of date while a layout is
    // pending.
    if (_containerLayoutDirty) forceDoLayout();
    ListView::scrollToItem(index, kMiddle, kMiddle, time >= 0.0f ? time : _scrollTime);
}

// The reference is to a member that the next call clears and refills, so copy it to keep it. Items
// that are not layouts are skipped and shift the indices: if items 0 and 2 are layouts and item 1
// is not, item 2 is found at position 1.
Vector<Layout*>& PageView::getPages() {
    _pages.clear();
    for (Widget* item : _items) {
        if (auto* layout = dynamic_cast<Layout*>(item)) _pages.pushBack(layout);
    }
    return _pages;
}

Layout* PageView::getPage(ssize_t index) { return dynamic_cast<Layout*>(getItem(index)); }

// --- layout ------------------------------------------------------------------------------------------

void PageView::fixItemLayoutParameter(Widget* item) {
    // Forces the page to the view's size, whatever size it came with.
    item->setContentSize(_contentSize);
    ListView::fixItemLayoutParameter(item);
}

void PageView::doLayout() {
    if (!_containerLayoutDirty) return;
    ListView::doLayout();
    if (_indicator) {
        // Must follow the base layout, which places the items that the centre is measured against.
        _currentPageIndex = centerItemIndex();
        _indicator->indicate(_currentPageIndex);
    }
    _containerLayoutDirty = false;
}

void PageView::onSizeChanged() {
    ListView::onSizeChanged();
    // The indicator's position is a fraction of the size, so it has to be worked out again.
    refreshIndicatorPosition();
}

void PageView::onItemListChanged() {
    ListView::onItemListChanged();
    // The dot count must match the item count, because indicate ignores an index that has no dot.
    if (_indicator) _indicator->reset(static_cast<ssize_t>(_items.size()));
}

// Replaces any indicator position set before with the direction's default. A 400 x 300 view puts
// the dots at (200, 30) when horizontal and at (40, 150) when vertical. Other directions keep the
// fraction.
void PageView::setDirection(Direction direction) {
    ListView::setDirection(direction);
    if (direction == Direction::VERTICAL) {
        _indicatorPositionAsAnchorPoint = Vec2(0.1f, 0.5f);
    } else if (direction == Direction::HORIZONTAL) {
        _indicatorPositionAsAnchorPoint = Vec2(0.5f, 0.1f);
    }
    if (_indicator) {
        _indicator->setDirection(direction);
        refreshIndicatorPosition();
    }
}

// --- current page --------------------------------------------------------------------------------

void PageView::moveInnerContainer(const Vec2& delta, bool canStartBounceBack) {
    ListView::moveInnerContainer(delta, canStartBounceBack);
    // Measured after the move, since the centred item depends on where the container now stands.
    _currentPageIndex = centerItemIndex();
    if (_indicator) _indicator->indicate(_currentPageIndex);
}

void PageView::handlePress(Touch* touch) {
    ListView::handlePress(touch);
    // The flag stays set until a page turn is reported, so a press that interrupts a running turn
    // does not replace the starting page. A fling from page 2, caught on 3 and ending on 4, is
    // still compared with 2.
    if (!_touchBegan) {
        _currentPageIndex = centerItemIndex();
        _previousPageIndex = _currentPageIndex;
        _touchBegan = true;
    }
}

void PageView::handleRelease(Touch* touch) {
    // The scroll view's release, not the list's: the page view snaps itself.
    ScrollView::handleRelease(touch);
    // There is nothing to snap to, and the clamp below needs at least one item because its upper
    // bound is the count minus 1.
    if (_items.empty()) return;
    const Vec2 velocity = flattenVectorByDirection(calculateTouchMoveVelocity());
    // Only the speed along the scroll axis counts: 499 snaps back, 500 may turn the page.
    if (velocity.length() < kPageTurnSpeed) {
        startMagneticScroll();
        return;
    }
    Widget* current = getItem(_currentPageIndex);
    // The stored index can be -1 or lie past the end after a removal.
    if (!current) {
        startMagneticScroll();
        return;
    }
    // How far the container still has to travel to centre the current page.
    const Vec2 destination =
        flattenVectorByDirection(destinationOf(current, kMiddle, kMiddle) - getInnerContainerPosition());
    // Equal signs mean the fling is already carrying the current page to the centre, so it settles
    // there. With 400-wide pages and page 1 current, a container at -350 has -50 to go, and a
    // velocity of -800 snaps to page 1. At -450 it has +50 to go, and the same velocity turns to
    // page 2. A page exactly centred gives 0 and turns too.
    if (velocity.x * destination.x > 0.0f || velocity.y * destination.y > 0.0f) {
        startMagneticScroll();
        return;
    }
    ssize_t index = _currentPageIndex;
    // Content moving left or up brings later pages into view.
    if (velocity.x < 0.0f || velocity.y > 0.0f) {
        ++index;
    } else {
        --index;
    }
    // A fling past either end scrolls back to the end page: on the last of 5 pages, 4 becomes 5
    // and is cut to 4.
    index = std::clamp<ssize_t>(index, 0, static_cast<ssize_t>(_items.size()) - 1);
    // Set ahead of the scroll; later container moves measure it again.
    _currentPageIndex = index;
    scrollToItem(index);
}

// --- page turns --------------------------------------------------------------------------------------

void PageView::installPageTurningHook() {
    // Goes straight to the base class, as this class's own overload would mark the hook as
    // replaced.
    ScrollView::addEventListener([this](Ref*, ScrollView::EventType event) {
        if (event == ScrollView::EventType::AUTOSCROLL_ENDED && _previousPageIndex != _currentPageIndex) {
            pageTurningEvent();
        }
    });
    _pageTurningHookInstalled = true;
}

void PageView::addEventListener(const ccScrollViewCallback& callback) {
    ScrollView::addEventListener(callback);
    // The page listeners stay stored, but a clone of this view will not get a hook.
    _pageTurningHookInstalled = false;
}

void PageView::addEventListener(const ccPageViewCallback& callback) {
    _pageEventCallback = callback;
    installPageTurningHook();
}

// The target is not retained and must outlive its use here. It shares one hook with the callback
// form, and a turn calls both if both are set.
void PageView::addEventListenerPageView(Ref* target, SEL_PageViewEvent selector) {
    _pageViewEventListener = target;
    _pageViewEventSelector = selector;
    installPageTurningHook();
}

void PageView::pageTurningEvent() {
    // A listener may drop the last reference to the view, and _touchBegan is still written after
    // the calls.
    retain();
    if (_pageViewEventListener && _pageViewEventSelector) {
        (_pageViewEventListener->*_pageViewEventSelector)(this, PageViewEventType::TURNING);
    }
    if (_pageEventCallback) _pageEventCallback(this, EventType::TURNING);
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(EventType::TURNING));
    // Lets the next press record a new starting page.
    _touchBegan = false;
    release();
}

// --- indicator -----------------------------------------------------------------------------------

void PageView::refreshIndicatorPosition() {
    if (!_indicator) return;
    _indicator->setPosition(Vec2(_contentSize.width * _indicatorPositionAsAnchorPoint.x,
                                 _contentSize.height * _indicatorPositionAsAnchorPoint.y));
}

void PageView::setIndicatorEnabled(bool enabled) {
    if (enabled == (_indicator != nullptr)) return;
    // The indicator's enter, exit and clean-up handlers run in the middle and
    // may switch it on or off again: it is forgotten before it leaves, and
    // read again after it joined.
    auto keep = ScopedRetain::ifReferenced(this);
    if (!enabled) {
        PageViewIndicator* leaving = std::exchange(_indicator, nullptr);
        removeProtectedChild(leaving, true);
        // Gives up the field's own reference, which kept the pointer valid during the removal.
        leaving->release();
        return;
    }
    // Held as well as shown: a script may take it out of the view
    // (removeAllProtectedChildren) and still call the view.
    extension::assignRetained(_indicator, PageViewIndicator::create());
    if (!_indicator) return;
    PageViewIndicator* made = _indicator;
    made->setDirection(_direction);
    addProtectedChild(made, kIndicatorZOrder);
    // A handler switched the indicator off or replaced it; a replacement was already set up by the
    // nested call.
    if (_indicator != made) return;
    _indicator->setSelectedIndexColor(kSelectedIndexColor);
    refreshIndicatorPosition();
}

void PageView::setIndicatorPositionAsAnchorPoint(const Vec2& positionAsAnchorPoint) {
    _indicatorPositionAsAnchorPoint = positionAsAnchorPoint;
    refreshIndicatorPosition();
}

// Stores the position as a fraction too: (100, 30) in a 400 x 300 view becomes (0.25, 0.1), so
// widening the view to 800 moves the dots to x = 200.
void PageView::setIndicatorPosition(const Vec2& position) {
    if (!_indicator) return;
    // A side of length 0 keeps its fraction (never a division by zero).
    if (_contentSize.width != 0.0f) _indicatorPositionAsAnchorPoint.x = position.x / _contentSize.width;
    if (_contentSize.height != 0.0f) _indicatorPositionAsAnchorPoint.y = position.y / _contentSize.height;
    _indicator->setPosition(position);
}

Vec2 PageView::getIndicatorPosition() const { return _indicator ? _indicator->getPosition() : Vec2::ZERO; }

void PageView::setIndicatorSpaceBetweenIndexNodes(float space) {
    if (_indicator) _indicator->setSpaceBetweenIndexNodes(space);
}

float PageView::getIndicatorSpaceBetweenIndexNodes() const {
    return _indicator ? _indicator->getSpaceBetweenIndexNodes() : kDefaultSpace;
}

void PageView::setIndicatorSelectedIndexColor(const Color3B& color) {
    if (_indicator) _indicator->setSelectedIndexColor(color);
}

Color3B PageView::getIndicatorSelectedIndexColor() const {
    return _indicator ? _indicator->getSelectedIndexColor() : Color3B::WHITE;
}

void PageView::setIndicatorIndexNodesColor(const Color3B& color) {
    if (_indicator) _indicator->setIndexNodesColor(color);
}

Color3B PageView::getIndicatorIndexNodesColor() const {
    return _indicator ? _indicator->getIndexNodesColor() : Color3B::WHITE;
}

void PageView::setIndicatorIndexNodesScale(float scale) {
    if (!_indicator) return;
    _indicator->setIndexNodesScale(scale);
    // Scaling arranges the dots anew, so the current-page dot is put back on its page's dot.
    _indicator->indicate(_currentPageIndex);
}

float PageView::getIndicatorIndexNodesScale() const {
    return _indicator ? _indicator->getIndexNodesScale() : kDefaultScale;
}

void PageView::setIndicatorIndexNodesTexture(const std::string& texName, Widget::TextureResType texType) {
    if (!_indicator) return;
    _indicator->setIndexNodesTexture(texName, texType);
    // A new image can change the dot size and so the positions.
    _indicator->indicate(_currentPageIndex);
}

// --- cloning -------------------------------------------------------------------------------------

Widget* PageView::createCloneInstance() { return PageView::create(); }

// Copies listeners, page state and the dots' position fraction, but does not switch an indicator
// on. A model that is not a page view changes nothing.
void PageView::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<PageView*>(widget);
    if (!model) return;
    ListView::copyClassProperties(model);
    _pageEventCallback = model->_pageEventCallback;
    _widgetEventCallback = model->_widgetEventCallback;
    _pageViewEventListener = model->_pageViewEventListener;
    _pageViewEventSelector = model->_pageViewEventSelector;
    _currentPageIndex = model->_currentPageIndex;
    _previousPageIndex = model->_previousPageIndex;
    _autoScrollStopEpsilon = model->_autoScrollStopEpsilon;
    // Comes after the base copy, because a later setDirection would overwrite it.
    _indicatorPositionAsAnchorPoint = model->_indicatorPositionAsAnchorPoint;
    _touchBegan = model->_touchBegan;
    // The copied scroll callback would be the model's hook, reporting the
    // model's pages: the clone gets a hook of its own.
    if (model->_pageTurningHookInstalled) installPageTurningHook();
}

}  // namespace stage2d::ui
