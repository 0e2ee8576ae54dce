#pragma once

#include "foundation/base/Ref.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace stage2d {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class EventTouch;
class Node;

// The one registry of event listeners and the one router of events.
//
// Two priority schemes live side by side for every listener id: a fixed
// priority (non-zero; lower first; negative ones before the scene-graph
// listeners, positive ones after them) and the scene-graph priority of a
// listener bound to a node (fixed priority 0), served in the order the nodes
// are drawn, topmost first. Lists are re-sorted only when marked dirty and only
// for the id being dispatched.
//
// Re-entrancy: callbacks run inside dispatchEvent and may add, remove, pause,
// re-prioritise and dispatch. While a dispatch runs, additions wait in a
// pending list (an added listener never hears the event being dispatched) and
// removed listeners stay in their lists, unregistered and skipped, until the
// outermost dispatch ends; the dispatcher keeps its reference until then, so a
// listener may remove itself from its own callback.
//
// Nodes are not retained by the registry (a node removes its listeners before
// it dies), only for the length of their own listener's handler; the cameras
// of a dispatch's copy of the camera list are held until the walk over them
// ends; the dispatcher holds itself while it dispatches.
// Main thread only; no lock.
//
// Sections: registry; dispatch; internals.
class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // --- registry ------------------------------------------------------------
    // Bound to `node`; paused until the node runs. Refused (nothing retained)
    // when the listener is not available, was never initialised (no id) or
    // the node is null.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Refused when the listener is not available, was never initialised, or
    // the priority is 0 (0 is the scene-graph listeners' own).
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // A new listener with fixed priority 1; returned (autoreleased) even when
    // the callback is empty and so nothing was added.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    // The three target operations do nothing for a null target.
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    // Listener types 1 to 5 (touch one by one, touch all at once, keyboard,
    // mouse, acceleration); any other number removes nothing.
    void removeEventListenersForType(int listenerType);
    void removeCustomEventListeners(const std::string& customEventName);
    // Leaves the listeners of the internal ids (foreground, background,
    // renderer recreated) in place.
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    // Only fixed-priority listeners change.
    void setPriority(EventListener* listener, int fixedPriority);

    // A disabled dispatcher drops every event (registry changes still work).
    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }
    bool hasEventListener(const std::string& listenerID) const;

    // The scene graph calls this when a node's Z order or child order changes:
    // the node and its whole subtree are re-sorted before the next dispatch.
    void setDirtyForNode(Node* node);

    // --- dispatch --------------------------------------------------------------
    // An event whose kind promises a record it is not (a bare event of the
    // touch kind, say) is logged and not dispatched.
    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

private:
    using ListenerVector = std::vector<EventListener*>;

    struct ListenerBucket {
        std::unique_ptr<ListenerVector> fixed;
        std::unique_ptr<ListenerVector> sceneGraph;
        std::ptrdiff_t negativeCount = 0;
        bool empty() const { return (!fixed || fixed->empty()) && (!sceneGraph || sceneGraph->empty()); }
    };

    enum DirtyFlag : uint8_t { FIXED_PRIORITY = 1, SCENE_GRAPH_PRIORITY = 2 };

    // Given a listener, returns true to stop the delivery.
    using Step = std::function<bool(EventListener*)>;

    void addListenerOrQueue(EventListener* listener);
    void addListenerNow(EventListener* listener);
    void markDirty(const std::string& listenerID, uint8_t flags);
    void bindNodeAndListener(Node* node, EventListener* listener);
    void unbindNodeAndListener(Node* node, EventListener* listener);
    void removeListenersById(const std::string& listenerID);
    void dropPendingAdds(const std::function<bool(EventListener*)>& matches);
    void applyDirtyNodes();
    void sortListenersFor(const std::string& listenerID);
    void sortFixedPriorityListeners(const std::string& listenerID);
    void sortSceneGraphListeners(const std::string& listenerID, Node* root);
    void collectNodePriorities(Node* node, bool isRoot);

    static const std::string& listenerIdOf(const Event* event);
    static bool isAddable(EventListener* listener);
    // Logs and answers true for a listener already in the registry.
    static bool isAlreadyRegistered(EventListener* listener);
    static bool eligible(const EventListener* listener);
    void deliverToListeners(ListenerBucket* bucket, const Step& step);
    void deliverToListenersPerCamera(ListenerBucket* bucket, const Step& step);
    void dispatchTouchEvent(EventTouch* event);
    void applyPendingChanges(const Event* event);
    void sweepUnregistered(const std::string& listenerID);
    void purgeRemovedListeners();
    ListenerBucket* bucketOf(const std::string& listenerID);

    std::unordered_map<std::string, std::unique_ptr<ListenerBucket>> _listenerMap;
    std::unordered_map<std::string, uint8_t> _priorityDirtyFlagMap;
    std::unordered_map<Node*, ListenerVector> _nodeListenersMap;
    std::unordered_map<Node*, int> _nodePriorityMap;
    std::map<float, std::vector<Node*>> _globalZOrderNodeMap;
    ListenerVector _toAddedListeners;
    ListenerVector _toRemovedListeners;
    std::unordered_set<Node*> _dirtyNodes;
    int _inDispatch = 0;
    bool _isEnabled = false;
    int _nodePriorityIndex = 0;
    std::set<std::string> _internalCustomListenerIDs;
};

}  // namespace stage2d
