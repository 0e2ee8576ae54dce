#pragma once

#include <cstdarg>

#include "foundation/base/Vector.h"
#include "menu/MenuItem.h"

namespace stage2d {

// An item that shows one of its sub-items and moves to the next on every
// activation. It holds all sub-items; only the shown one is its child.
class MenuItemToggle : public MenuItem {
public:
    static constexpr unsigned int kNoIndex = static_cast<unsigned int>(-1);

    ~MenuItemToggle() override;

    static MenuItemToggle* create();
    static MenuItemToggle* create(MenuItem* item);
    static MenuItemToggle* createWithCallback(const MenuCallback& callback, const Vector<MenuItem*>& items);
    // The items end with a null pointer.
    static MenuItemToggle* createWithCallback(const MenuCallback& callback, MenuItem* item, ...);
    static MenuItemToggle* createWithTarget(Ref* target, SEL_MENU selector, const Vector<MenuItem*>& items);

    // Append to the list; an item that holds this toggle is refused with a
    // log line, as by addSubItem.
    bool initWithCallback(const MenuCallback& callback, MenuItem* item, va_list args);
    bool initWithItem(MenuItem* item);

    // Null is refused with a log line; the shown item does not change. So is
    // an item that holds this toggle (the toggle itself, a toggle with this
    // one among its sub-items, an ancestor): the cycle would never be freed,
    // and cleanup would go round it for ever.
    void addSubItem(MenuItem* item);
    const Vector<MenuItem*>& getSubItems() const { return _subItems; }
    // Replaces the list; the selected index and the shown item stay. A list
    // with an item that holds this toggle is refused whole, with a log line.
    void setSubItems(const Vector<MenuItem*>& items);
    // An index past the end is ignored with a log line; so is a switch asked
    // for by a sub-item's exit or enter handler while a switch is under way.
    void setSelectedIndex(unsigned int index);
    unsigned int getSelectedIndex() const { return _selectedIndex; }
    // Null while nothing is shown.
    MenuItem* getSelectedItem() const;

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    void cleanup() override;

protected:
    // Appends to the list and notes the hold for the cycle test.
    void pushSubItem(MenuItem* item);

    unsigned int _selectedIndex = kNoIndex;
    MenuItem* _selectedItem = nullptr;  // retained
    // A switch is under way: one asked for by a sub-item's handlers is refused.
    bool _switching = false;
    Vector<MenuItem*> _subItems;
};

}  // namespace stage2d
