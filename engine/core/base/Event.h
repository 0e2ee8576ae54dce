#pragma once

#include "foundation/base/Ref.h"

#include <cstdint>

namespace stage2d {

class Node;

// Base of every event record: its kind, whether delivery was stopped, and the
// node of the listener being called. Events are built by whoever raises them
// and dispatched synchronously. The engine raises its own on the heap
// (HeldEvent.h), never on its stack: a listener may keep the event it is
// handed, which then lives on after the dispatch, without a current target.
class Event : public Ref {
public:
    // The kind numbers are part of the script interface.
    enum class Type : int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        // Listened to by EventListenerController; nothing in this program
        // raises it (there is no gamepad input).
        GAME_CONTROLLER = 5,
        CUSTOM = 6,
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return _type; }
    // Ends delivery: no listener after the current one receives the event.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }
    // The node of the listener being called; null for listeners without one.
    Node* getCurrentTarget() const { return _currentTarget; }

    // Written by the dispatcher before each listener call.
    void setCurrentTarget(Node* target) { _currentTarget = target; }

protected:
    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr;
};

}  // namespace stage2d
