#include "ui/tab/TabControl.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "ui/layout/Layout.h"

#include <new>

namespace stage2d::ui {

namespace {
constexpr int kContainerZOrder = -3;
constexpr int kHeaderZOrder = -2;
constexpr int kSelectedHeaderZOrder = -1;
constexpr int kChildTag = -1;
}  // namespace

TabControl::TabControl() {
    _anchorPoint = Vec2::ZERO;
    setContentSize(Size(200, 200));
}

TabControl::~TabControl() {
    for (TabItem* item : _tabItems) {
        unlink(item->header);
        item->header->release();
        item->container->release();
        delete item;
    }
    _tabItems.clear();
}

TabControl* TabControl::create() {
    auto* control = new (std::nothrow) TabControl();
    return autoreleasedOrNull(control, control && control->init());
}

Vec2 TabControl::getHeaderAnchorWithDock() const {
    switch (_headerDockPlace) {
        case Dock::TOP:
            return Vec2(0.5f, 0.0f);
        case Dock::LEFT:
            return Vec2(1.0f, 0.5f);
        case Dock::BOTTOM:
            return Vec2(0.5f, 1.0f);
        case Dock::RIGHT:
            return Vec2(0.0f, 0.5f);
    }
    return Vec2(0.5f, 0.0f);
}

void TabControl::unlink(TabHeader* header) {
    header->_tabSelectedEvent = nullptr;
    header->_tabView = nullptr;
}

// --- tabs ----------------------------------------------------------------------------------------

// The container's and header's enter handlers, and the selection callback,
// run in the middle of an insertion: the tab is listed before they run, and
// found again after each (a handler may remove it, or insert and remove
// others); the header is held meanwhile.
void TabControl::insertTab(int index, TabHeader* header, Layout* container) {
    if (index < 0 || index > static_cast<int>(_tabItems.size())) return;
    // Scripts may pass nil for either: a tab needs both.
    if (!header || !container) return;
    auto keep = ScopedRetain::ifReferenced(this);
    ScopedRetain keepHeader(header);
    // Each tab's header and container are held as well as shown: a script may
    // take them out of the control (removeAllProtectedChildren) and still
    // call the control.
    header->retain();
    container->retain();
    _tabItems.insert(_tabItems.begin() + index, new TabItem{header, container});
    header->_tabView = this;
    header->_tabSelectedEvent = [this](int tabIndex, TabHeader::EventType event) {
        dispatchSelectedTabChanged(tabIndex, event);
    };
    addProtectedChild(container, kContainerZOrder, kChildTag);
    if (indexOfTabHeader(header) < 0) return;
    addProtectedChild(header, kHeaderZOrder, kChildTag);
    const int listed = indexOfTabHeader(header);
    if (listed >= 0) setUpInsertedTab(listed);
}

void TabControl::setUpInsertedTab(int index) {
    TabItem* item = _tabItems[static_cast<std::size_t>(index)];
    TabHeader* header = item->header;
    if (_tabItems.size() == 1) {
        dispatchSelectedTabChanged(0, TabHeader::EventType::SELECTED);
        // The callback may have removed the tab or moved it.
        index = indexOfTabHeader(header);
        if (index < 0) return;
        item = _tabItems[static_cast<std::size_t>(index)];
    } else {
        deactivateTab(item);
    }
    header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
    header->setAnchorPoint(getHeaderAnchorWithDock());
    if (header->isIgnoreContentAdaptWithSize() == _ignoreHeaderTextureSize) {
        header->ignoreContentAdaptWithSize(!_ignoreHeaderTextureSize);
        if (_ignoreHeaderTextureSize) {
            header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
        }
        header->refitLooks();
    }
    // The header's new size reaches script listeners of what it holds (a
    // scroll view sized by it), which may have removed the tab.
    index = indexOfTabHeader(header);
    if (index < 0) return;
    item = _tabItems[static_cast<std::size_t>(index)];
    placeTabHeaders(index);
    if (_containerSize.equals(Size::ZERO)) {
        placeContainers();
    } else {
        placeContainer(item->container);
    }
}

void TabControl::removeTab(int index) {
    if (index < 0 || index >= static_cast<int>(_tabItems.size())) return;
    TabItem* item = _tabItems[static_cast<std::size_t>(index)];
    if (item == _selectedItem) _selectedItem = nullptr;
    TabHeader* header = item->header;
    Layout* container = item->container;
    _tabItems.erase(_tabItems.begin() + index);
    delete item;
    unlink(header);
    // Their exit and clean-up handlers may change the tabs again (or drop the
    // control): the list was changed first, and is read again afterwards.
    auto keep = ScopedRetain::ifReferenced(this);
    removeProtectedChild(header, true);
    removeProtectedChild(container, true);
    header->release();
    container->release();
    placeTabHeaders(index);
}

TabHeader* TabControl::getTabHeader(int index) const {
    if (index < 0 || index >= static_cast<int>(_tabItems.size())) return nullptr;
    return _tabItems[static_cast<std::size_t>(index)]->header;
}

Layout* TabControl::getTabContainer(int index) const {
    if (index < 0 || index >= static_cast<int>(_tabItems.size())) return nullptr;
    return _tabItems[static_cast<std::size_t>(index)]->container;
}

int TabControl::indexOfTabHeader(const TabHeader* header) const {
    for (std::size_t i = 0; i < _tabItems.size(); ++i) {
        if (_tabItems[i]->header == header) return static_cast<int>(i);
    }
    return -1;
}

int TabControl::getSelectedTabIndex() const { return _selectedItem ? indexOfTabHeader(_selectedItem->header) : -1; }

// --- selection -------------------------------------------------------------------------------------

void TabControl::setSelectTab(int index) { dispatchSelectedTabChanged(index, TabHeader::EventType::SELECTED); }

void TabControl::setSelectTab(TabHeader* header) {
    if (_selectedItem && _selectedItem->header == header) return;
    dispatchSelectedTabChanged(indexOfTabHeader(header), TabHeader::EventType::SELECTED);
}

void TabControl::dispatchSelectedTabChanged(int tabIndex, TabHeader::EventType eventType) {
    const bool inRange = tabIndex >= 0 && tabIndex < static_cast<int>(_tabItems.size());
    if (eventType == TabHeader::EventType::SELECTED) {
        if (_selectedItem) deactivateTab(_selectedItem);
        if (inRange) {
            _selectedItem = _tabItems[static_cast<std::size_t>(tabIndex)];
            activateTab(_selectedItem);
        } else {
            _selectedItem = nullptr;
        }
    } else if (inRange && _tabItems[static_cast<std::size_t>(tabIndex)] == _selectedItem) {
        deactivateTab(_selectedItem);
        _selectedItem = nullptr;
    }
    if (_tabChangedCallback) _tabChangedCallback(getSelectedTabIndex(), EventType::SELECT_CHANGED);
}

void TabControl::activateTab(TabItem* item) {
    item->header->setLocalZOrder(kSelectedHeaderZOrder);
    item->header->setScale(1.0f + _currentHeaderZoom);
    item->header->setSelected(true);
    item->container->setVisible(true);
    _reorderProtectedChildDirty = true;
}

void TabControl::deactivateTab(TabItem* item) {
    item->header->setLocalZOrder(kHeaderZOrder);
    item->header->setScale(1.0f);
    item->header->setSelected(false);
    item->container->setVisible(false);
    _reorderProtectedChildDirty = true;
}

// --- placing -------------------------------------------------------------------------------------------

void TabControl::placeTabHeaders(int startIndex) {
    const auto w = static_cast<float>(_headerWidth);
    const auto h = static_cast<float>(_headerHeight);
    const Size& size = _contentSize;
    Vec2 origin(w / 2.0f, size.height - h);
    Vec2 stride;
    switch (_headerDockPlace) {
        case Dock::TOP:
            stride = Vec2(w, 0.0f);
            break;
        case Dock::LEFT:
            origin = Vec2(w, size.height - h / 2.0f);
            stride = Vec2(0.0f, -h);
            break;
        case Dock::BOTTOM:
            origin = Vec2(w / 2.0f, h);
            stride = Vec2(w, 0.0f);
            break;
        case Dock::RIGHT:
            origin = Vec2(size.width - w, size.height - h / 2.0f);
            stride = Vec2(0.0f, -h);
            break;
    }
    for (int i = std::max(startIndex, 0); i < static_cast<int>(_tabItems.size()); ++i) {
        _tabItems[static_cast<std::size_t>(i)]->header->setPosition(origin + stride * static_cast<float>(i));
    }
}

void TabControl::placeContainers() {
    const auto w = static_cast<float>(_headerWidth);
    const auto h = static_cast<float>(_headerHeight);
    const Size& size = _contentSize;
    switch (_headerDockPlace) {
        case Dock::TOP:
            _containerPosition = Vec2::ZERO;
            _containerSize = Size(size.width, size.height - h);
            break;
        case Dock::LEFT:
            _containerPosition = Vec2(w, 0.0f);
            _containerSize = Size(size.width - w, size.height);
            break;
        case Dock::BOTTOM:
            _containerPosition = Vec2(0.0f, h);
            _containerSize = Size(size.width, size.height - h);
            break;
        case Dock::RIGHT:
            _containerPosition = Vec2::ZERO;
            _containerSize = Size(size.width - w, size.height);
            break;
    }
    // A container's new size reaches script listeners of what it holds (a
    // scroll view sized by it), which may remove tabs: the list is read
    // afresh at every step, and the pass ends where it ends now, never beyond
    // the tabs it started with (a tab inserted meanwhile was placed then).
    const std::size_t count = _tabItems.size();
    for (std::size_t i = 0; i < count && i < _tabItems.size(); ++i) placeContainer(_tabItems[i]->container);
}

void TabControl::placeContainer(Layout* container) {
    const ScopedRetain keep(container);
    container->setPosition(_containerPosition);
    container->setContentSize(_containerSize);
}

// --- header size and dock --------------------------------------------------------------------------

void TabControl::setHeaderWidth(float headerWidth) {
    _headerWidth = truncateToInt32(headerWidth);
    if (_headerDockPlace == Dock::TOP || _headerDockPlace == Dock::BOTTOM) {
        placeTabHeaders(0);
    } else {
        placeContainers();
    }
}

void TabControl::setHeaderHeight(float headerHeight) {
    _headerHeight = truncateToInt32(headerHeight);
    if (_headerDockPlace == Dock::LEFT || _headerDockPlace == Dock::RIGHT) {
        placeTabHeaders(0);
    } else {
        placeContainers();
    }
}

void TabControl::setHeaderDockPlace(Dock dockPlace) {
    if (_headerDockPlace == dockPlace) return;
    _headerDockPlace = dockPlace;
    placeTabHeaders(0);
    placeContainers();
    const Vec2 anchor = getHeaderAnchorWithDock();
    for (TabItem* item : _tabItems) item->header->setAnchorPoint(anchor);
}

void TabControl::setHeaderSelectedZoom(float zoom) {
    if (_currentHeaderZoom == zoom) return;
    _currentHeaderZoom = zoom;
    if (_selectedItem) _selectedItem->header->setScale(1.0f + zoom);
}

void TabControl::ignoreHeadersTextureSize(bool ignore) {
    if (_ignoreHeaderTextureSize == ignore) return;
    _ignoreHeaderTextureSize = ignore;
    // A header's new size reaches script listeners of what it holds, which
    // may remove tabs: the list is read afresh at every step, the header held.
    for (std::size_t i = 0; i < _tabItems.size(); ++i) {
        TabHeader* header = _tabItems[i]->header;
        const ScopedRetain keep(header);
        header->ignoreContentAdaptWithSize(!ignore);
        if (ignore) header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
        header->refitLooks();
    }
}

void TabControl::onSizeChanged() {
    placeTabHeaders(0);
    placeContainers();
}

// --- cloning ---------------------------------------------------------------------------------------

Widget* TabControl::createCloneInstance() { return TabControl::create(); }

void TabControl::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<TabControl*>(widget);
    if (!model) return;
    Widget::copyClassProperties(model);
    _headerWidth = model->_headerWidth;
    _headerHeight = model->_headerHeight;
    _headerDockPlace = model->_headerDockPlace;
    _currentHeaderZoom = model->_currentHeaderZoom;
    _tabChangedCallback = model->_tabChangedCallback;
}

}  // namespace stage2d::ui
