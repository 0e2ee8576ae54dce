#pragma once

#include "foundation/base/Vector.h"
#include "scene/layer/Layer.h"
#include "ui/extension/control/Invocation.h"

#include <unordered_map>

namespace stage2d {
class Event;
class Touch;
}  // namespace stage2d

namespace stage2d::extension {

// The displayed state of a control; bit values, although one is current at a time.
enum class ControlState : int {
    NORMAL = 1,
    HIGHLIGHTED = 2,
    DISABLED = 4,
};

// The base of the extension controls: a layer with enabled, selected and
// highlighted flags, a state, and one list of target-action records per event
// bit. A control reports what happened with sendActionsForControlEvents: the
// records of each event bit run in the order they were added, then the
// scripts hear of the send once (when the control was made under the Lua
// engine). Its single-touch listener, registered at init with the control's
// scene-graph priority, swallows the touches it claims and routes them to the
// four virtual handlers; a bare control claims nothing. Main thread only.
class Control : public Layer {
public:
    using EventType = ControlEventType;
    using State = ControlState;
    using Handler = ControlHandler;

    static Control* create();

    Control();
    ~Control() override;
    bool init() override;

    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return _enabled; }
    virtual void setSelected(bool selected);
    virtual bool isSelected() const { return _selected; }
    virtual void setHighlighted(bool highlighted);
    virtual bool isHighlighted() const { return _highlighted; }
    // Rebuilds the children's appearance from the state; nothing in the base.
    virtual void needsLayout() {}

    // Runs the records of every event bit 0 to 8 set in `events`, lowest bit
    // first, then raises one script event carrying the whole mask. Records
    // added or removed by a record take effect from the next send; the control
    // stays alive until the send returns even when a record removes it.
    virtual void sendActionsForControlEvents(EventType events);
    // One record per event bit of `events` (bits above 8 are ignored);
    // adding the same pair twice makes two records.
    virtual void addTargetAction(Ref* target, Handler action, EventType events);
    // For each event bit: a null target and action clear the list; otherwise
    // every record matching the non-null ones is removed.
    virtual void removeTargetAction(Ref* target, Handler action, EventType events);

    // The touch location in this control's node space ((0, 0) for no touch).
    virtual Vec2 getTouchLocation(Touch* touch);
    // Whether the touch lies in the control's bounding box, edges included;
    // false for no touch, for a control without a parent, which has no space
    // to take the box in, and for one that can be touched nowhere.
    virtual bool isTouchInside(Touch* touch);
    virtual State getState() const { return _state; }

    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

    // Whether every ancestor is visible (the control's own flag is not read).
    bool hasVisibleParents() const;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // The records of one event bit (created empty on the first look-up);
    // tests and tools read it.
    Vector<Invocation*>& dispatchListForControlEvent(int controlEvent);

protected:
    // False when the control's transform, or an ancestor's, has no inverse (a
    // scale of 0 on an axis, as at a card flip's midpoint): it shows as a line
    // or not at all, and a touch taken into its space would go through the
    // forward transform instead, landing where nothing of it is drawn.
    bool isTouchableAnywhere() const;

    bool _enabled = false;
    bool _selected = false;
    bool _highlighted = false;
    std::unordered_map<int, Vector<Invocation*>> _actionsByEvent;
    bool _isOpacityModifyRGB = false;
    State _state = State::NORMAL;
};

}  // namespace stage2d::extension
