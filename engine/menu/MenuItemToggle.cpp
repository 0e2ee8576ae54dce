#include "menu/MenuItemToggle.h"

#include <algorithm>
#include <utility>

#include "foundation/base/Log.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"

namespace stage2d {

MenuItemToggle::~MenuItemToggle() {
    for (MenuItem* item : _subItems) forgetHolding(item);
    if (_selectedItem) _selectedItem->release();
}

MenuItemToggle* MenuItemToggle::create() { return create(nullptr); }

MenuItemToggle* MenuItemToggle::create(MenuItem* item) {
    auto* toggle = new MenuItemToggle();
    toggle->initWithItem(item);
    toggle->autorelease();
    return toggle;
}

MenuItemToggle* MenuItemToggle::createWithCallback(const MenuCallback& callback, const Vector<MenuItem*>& items) {
    auto* toggle = new MenuItemToggle();
    toggle->MenuItem::initWithCallback(callback);
    toggle->autorelease();
    for (MenuItem* item : items) {
        if (item) toggle->pushSubItem(item);
    }
    toggle->_selectedIndex = kNoIndex;
    toggle->setSelectedIndex(0);
    return toggle;
}

MenuItemToggle* MenuItemToggle::createWithCallback(const MenuCallback& callback, MenuItem* item, ...) {
    va_list args;
    va_start(args, item);
    auto* toggle = new MenuItemToggle();
    toggle->initWithCallback(callback, item, args);
    va_end(args);
    toggle->autorelease();
    return toggle;
}

MenuItemToggle* MenuItemToggle::createWithTarget(Ref* target, SEL_MENU selector, const Vector<MenuItem*>& items) {
    return createWithCallback(wrap(target, selector), items);
}

bool MenuItemToggle::initWithCallback(const MenuCallback& callback, MenuItem* item, va_list args) {
    MenuItem::initWithCallback(callback);
    // A re-initialised toggle keeps its list and may already sit in a tree:
    // the items go through the cycle test as added ones do.
    for (MenuItem* next = item; next != nullptr; next = va_arg(args, MenuItem*)) {
        if (!closesCycle(next, "MenuItemToggle::initWithCallback")) pushSubItem(next);
    }
    _selectedIndex = kNoIndex;
    setSelectedIndex(0);
    return true;
}

bool MenuItemToggle::initWithItem(MenuItem* item) {
    MenuItem::initWithCallback(MenuCallback());
    if (item && !closesCycle(item, "MenuItemToggle::initWithItem")) pushSubItem(item);
    _selectedIndex = kNoIndex;
    setSelectedIndex(0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemToggle::addSubItem(MenuItem* item) {
    if (item == nullptr) {
        log("MenuItemToggle::addSubItem: no item given");
        return;
    }
    if (closesCycle(item, "MenuItemToggle::addSubItem")) return;
    pushSubItem(item);
}

void MenuItemToggle::setSubItems(const Vector<MenuItem*>& items) {
    for (MenuItem* item : items) {
        if (item && closesCycle(item, "MenuItemToggle::setSubItems")) return;
    }
    // `items` may be the list itself (setSubItems(getSubItems())): the new
    // list is made first. The old holds go before the old list lets go.
    Vector<MenuItem*> next;
    for (MenuItem* item : items) {
        if (item) next.pushBack(item);
    }
    for (MenuItem* item : _subItems) forgetHolding(item);
    for (MenuItem* item : next) noteHolding(item);
    _subItems = std::move(next);
}

void MenuItemToggle::pushSubItem(MenuItem* item) {
    noteHolding(item);
    _subItems.pushBack(item);
}

// The leaving sub-item's exit handler and the shown one's enter handler run
// in the middle: a switch they ask for is refused (the toggle would show two
// sub-items and report a third).
void MenuItemToggle::setSelectedIndex(unsigned int index) {
    if (index == _selectedIndex || _subItems.empty()) return;
    if (index >= _subItems.size()) {
        log("MenuItemToggle::setSelectedIndex: index %u past the %zu sub-items", index, _subItems.size());
        return;
    }
    if (NestedCallRefusal::refuses(_switching, "MenuItemToggle::setSelectedIndex")) return;
    OperationHold keep(this);
    NestedCallRefusal underWay(_switching);
    _selectedIndex = index;
    MenuItem* shown = _subItems.at(index);
    // Held while shown: the list may drop it (setSubItems) and a script may
    // take it out of the toggle, and the next switch still detaches it.
    shown->retain();
    if (MenuItem* leaving = std::exchange(_selectedItem, shown)) {
        // It keeps its actions; moved elsewhere by a script, it stays there.
        if (leaving->getParent() == this) leaving->removeFromParentAndCleanup(false);
        leaving->release();
    }
    addChild(shown);
    const Size s = shown->getContentSize();
    setContentSize(s);
    shown->setPosition(Vec2(s.width / 2, s.height / 2));
}

MenuItem* MenuItemToggle::getSelectedItem() const {
    return _selectedIndex < _subItems.size() ? _subItems.at(_selectedIndex) : nullptr;
}

void MenuItemToggle::activate() {
    // Without sub-items there is nothing to cycle; the callback still runs.
    if (_enabled && !_subItems.empty()) {
        const unsigned int next =
            _selectedIndex == kNoIndex ? 0 : static_cast<unsigned int>((_selectedIndex + 1) % _subItems.size());
        setSelectedIndex(next);
    }
    MenuItem::activate();
}

void MenuItemToggle::selected() {
    MenuItem::selected();
    if (MenuItem* item = getSelectedItem()) item->selected();
}

void MenuItemToggle::unselected() {
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem()) item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled) {
    if (_enabled == enabled) return;
    MenuItem::setEnabled(enabled);
    for (MenuItem* item : _subItems) item->setEnabled(enabled);
}

// Every sub-item first, then the toggle's own work and its other children:
// the shown sub-item is a child too, and cleaning it again with the children
// would clean a nested toggle's items twice per level (2^depth times).
void MenuItemToggle::cleanup() {
    ScopedRetain keep(this);
    // Held: a sub-item's handler may change the list or let go of an item.
    const Vector<MenuItem*> items = _subItems;
    const CleanupRound round;
    for (MenuItem* item : items) cleanHeld(item);
    cleanupOwnWork();
    const auto isSubItem = [&items](const Node* child) {
        return std::any_of(items.begin(), items.end(), [child](const MenuItem* item) { return item == child; });
    };
    forEachListed(_children, [&isSubItem](Node* child) {
        if (!isSubItem(child)) cleanHeld(child);
    });
}

}  // namespace stage2d
