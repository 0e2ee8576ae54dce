/*
 * Sets up the two kinds of touch listener. Both pass a null generic callback to the base class,
 * because their typed callbacks are public members meant to be called directly; the separate types
 * and listener IDs keep the two kinds apart.
 */
#include "core/base/EventListenerTouch.h"

namespace stage2d {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__cc_touch_one_by_one";
const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__cc_touch_all_at_once";

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() { return createWith<EventListenerTouchOneByOne>(); }

bool EventListenerTouchOneByOne::init() { return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr); }

// A touch is claimed through touchBegan, so the other three callbacks do not make the listener
// available by themselves.
bool EventListenerTouchOneByOne::checkAvailable() { return static_cast<bool>(touchBegan); }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->touchBegan = touchBegan;
    copy->touchMoved = touchMoved;
    copy->touchEnded = touchEnded;
    copy->touchCancelled = touchCancelled;
    // Copies the pointers without retaining the touches. Each listener then has its own vector, so
    // a later change to one does not show in the other.
    copy->_claimedTouches = _claimedTouches;
    copy->_needSwallow = _needSwallow;
    return copy;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() { return createWith<EventListenerTouchAllAtOnce>(); }

bool EventListenerTouchAllAtOnce::init() { return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr); }

bool EventListenerTouchAllAtOnce::checkAvailable() {
    return touchesBegan || touchesMoved || touchesEnded || touchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
    auto* copy = create();
    if (!copy) return nullptr;
    copy->touchesBegan = touchesBegan;
    copy->touchesMoved = touchesMoved;
    copy->touchesEnded = touchesEnded;
    copy->touchesCancelled = touchesCancelled;
    return copy;
}

}  // namespace stage2d
