#pragma once

#include "foundation/base/Ref.h"

namespace stage2d::extension {

// The events a control sends, one bit each; a mask combines them.
enum class ControlEventType : int {
    TOUCH_DOWN = 1 << 0,        // a touch began on the control
    DRAG_INSIDE = 1 << 1,       // the touch moved while inside and highlighted
    DRAG_OUTSIDE = 1 << 2,      // the touch moved while outside and not highlighted
    DRAG_ENTER = 1 << 3,        // the touch moved back inside
    DRAG_EXIT = 1 << 4,         // the touch moved outside
    TOUCH_UP_INSIDE = 1 << 5,   // the touch ended inside
    TOUCH_UP_OUTSIDE = 1 << 6,  // the touch ended outside
    TOUCH_CANCEL = 1 << 7,      // the touch was cancelled
    VALUE_CHANGED = 1 << 8,     // the control's value was set
};

constexpr ControlEventType operator|(ControlEventType a, ControlEventType b) {
    return static_cast<ControlEventType>(static_cast<int>(a) | static_cast<int>(b));
}

// The signature of a control's target action: a member function of a
// Ref-derived target that receives the sending control and the event bit.
// Two handlers are equal when both words of the member-function pointer are.
using ControlHandler = void (Ref::*)(Ref* sender, ControlEventType event);

// Turns a member function of any Ref-derived class into a ControlHandler.
template <typename Target>
ControlHandler controlHandler(void (Target::*method)(Ref*, ControlEventType)) {
    return static_cast<ControlHandler>(method);
}

// One target-action record of a control: the target is not retained, the
// registrant keeps it alive for as long as the record can fire.
class Invocation : public Ref {
public:
    static Invocation* create(Ref* target, ControlHandler action, int controlEvent);
    Invocation(Ref* target, ControlHandler action, int controlEvent);

    // Calls the action on the target with (sender, this record's event); does
    // nothing without a target or an action.
    void invoke(Ref* sender);

    ControlHandler getAction() const { return _action; }
    Ref* getTarget() const { return _target; }
    int getControlEvent() const { return _controlEvent; }

private:
    ControlHandler _action;
    Ref* _target;
    int _controlEvent;
};

}  // namespace stage2d::extension
