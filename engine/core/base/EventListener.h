#pragma once

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Ref.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace stage2d {

class Event;
class Node;

// The receiving end of events: the id of the events it wants, its callbacks,
// and the book-keeping the event dispatcher keeps on it. Each kind differs in
// its type number, its id, how its generic callback fans out, and its
// availability rule (a listener that is not available is never registered).
class EventListener : public Ref {
public:
    // The numbers are part of the script interface.
    enum class Type : int32_t {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        GAME_CONTROLLER = 7,
        CUSTOM = 8,
    };

    using ListenerID = std::string;

    // Whether the dispatcher may register the listener. The base rule: the
    // generic callback is set.
    virtual bool checkAvailable() = 0;
    // A new autoreleased listener of the same kind, not registered; null when
    // the kind cannot be copied.
    virtual EventListener* clone() = 0;

    // A disabled listener stays registered and keeps its place, but is skipped.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    // --- the event dispatcher's book-keeping -------------------------------
    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    // What the dispatcher calls for a non-touch event (empty for touches).
    const std::function<void(Event*)>& getOnEvent() const { return _onEvent; }

    void setRegistered(bool registered) { _isRegistered = registered; }
    bool isRegistered() const { return _isRegistered; }
    void setPaused(bool paused) { _paused = paused; }
    bool isPaused() const { return _paused; }
    // 0 for a listener bound to a node.
    void setFixedPriority(int fixedPriority) { _fixedPriority = fixedPriority; }
    int getFixedPriority() const { return _fixedPriority; }
    // Not retained.
    void setAssociatedNode(Node* node) { _node = node; }
    Node* getAssociatedNode() const { return _node; }

protected:
    EventListener();

    // Stores the three; registered false, paused true, enabled true. Always true.
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    // Allocates without throwing, runs init and autoreleases; null on failure.
    template <typename Listener, typename... Args>
    static Listener* createWith(Args&&... args) {
        auto* listener = new (std::nothrow) Listener();
        return autoreleasedOrNull(listener, listener && listener->init(std::forward<Args>(args)...));
    }

    std::function<void(Event*)> _onEvent;
    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = true;
    bool _isEnabled = true;
};

}  // namespace stage2d
