#pragma once
// An event made for one dispatch: on the heap and reference counted, never on
// the caller's stack. A listener may keep the event it is handed (a script
// that stores it as a node's user object or as an action's target holds one
// reference); it then outlives the dispatch. Otherwise it goes when this
// holder does, right after the dispatch, as a stack event would.
//
//     HeldEvent<EventMouse> event(EventMouse::MouseEventType::MOUSE_MOVE);
//     event->setCursorPosition(x, y);
//     dispatcher->dispatchEvent(event.get());
//
// Main thread only, like the counting itself.

#include <utility>

#include "core/base/Event.h"

namespace stage2d {

template <class E>
class HeldEvent {
public:
    template <class... Args>
    explicit HeldEvent(Args&&... args) : _event(new E(std::forward<Args>(args)...)) {}
    ~HeldEvent() { _event->release(); }
    HeldEvent(const HeldEvent&) = delete;
    HeldEvent& operator=(const HeldEvent&) = delete;

    E* get() const { return _event; }
    E* operator->() const { return _event; }
    E& operator*() const { return *_event; }

private:
    E* _event;
};

}  // namespace stage2d
