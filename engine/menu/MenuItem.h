#pragma once

#include <functional>

#include "scene/node/Node.h"

namespace stage2d {

// Called with the item that was activated.
using MenuCallback = std::function<void(Ref*)>;
// A member function of a target, wrapped into a MenuCallback by the items.
using SEL_MENU = void (Ref::*)(Ref*);

// The base of the items a Menu tracks: invisible by itself, it runs its
// callback (and the script's tap handler) when the menu activates it. An item
// is disabled until one of its init functions has run. Main thread only.
class MenuItem : public Node {
public:
    static MenuItem* create();
    static MenuItem* create(const MenuCallback& callback);
    static MenuItem* create(Ref* target, SEL_MENU selector);

    MenuItem() = default;
    ~MenuItem() override = default;

    bool initWithCallback(const MenuCallback& callback);
    bool initWithTarget(Ref* target, SEL_MENU selector);

    // "<MenuItem | tag = %d>" for every kind of item.
    std::string getDescription() const override;

    // The item's box in its parent's space.
    Rect rect() const;

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    virtual bool isSelected() const { return _selected; }

    void setCallback(const MenuCallback& callback) { _callback = callback; }
    void setTarget(Ref* target, SEL_MENU selector);

protected:
    static MenuCallback wrap(Ref* target, SEL_MENU selector);

    bool _selected = false;
    bool _enabled = false;
    MenuCallback _callback;
};

}  // namespace stage2d
