/*
 * Registers event listeners by listener id and delivers events to them in priority order. Each id
 * has a bucket with a fixed-priority list and a scene-graph list; delivery runs through negative
 * fixed priorities, then scene-graph listeners, then positive ones, until a step asks to stop.
 * Changes of order only set dirty flags, and the lists are sorted at the next dispatch of their
 * id. While a dispatch runs, additions are queued and removals merely mark listeners as
 * unregistered, so lists and buckets stay valid under the walk. The outermost dispatch applies
 * these changes at its end, and the depth counter tells it apart from nested ones.
 */
#include "scene/director/EventDispatcher.h"

#include "core/base/EventAcceleration.h"
#include "core/base/EventController.h"
#include "core/base/EventCustom.h"
#include "core/base/EventFocus.h"
#include "core/base/EventKeyboard.h"
#include "core/base/EventListenerAcceleration.h"
#include "core/base/EventListenerController.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerFocus.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventMouse.h"
#include "core/base/EventTouch.h"
#include "core/base/HeldEvent.h"
#include "core/base/Touch.h"
#include "foundation/base/Log.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Node.h"
#include "scene/node/Scene.h"

#include <algorithm>

namespace stage2d {

namespace {

// Decrements the dispatch depth however the dispatch ends.
class DispatchGuard {
public:
    // The depth is 1 in the outermost dispatch and higher in one started by a handler. Adding,
    // removing and the final clean-up all branch on it, so a depth left too high would keep queued
    // listeners from ever being filed.
    explicit DispatchGuard(int& depth) : _depth(depth) { ++_depth; }
    ~DispatchGuard() { --_depth; }
    DispatchGuard(const DispatchGuard&) = delete;
    DispatchGuard& operator=(const DispatchGuard&) = delete;

private:
    int& _depth;
};

// Puts back the event's current target when a dispatch ends: null after the
// outermost one. The target is a node the event does not hold, and a listener
// may keep the event (a script storing it) past the node's life.
class TargetRestore {
public:
    // For an event dispatched again from inside its own handler, the saved target is the outer
    // listener's node, which the outer handler finds unchanged when the nested call returns.
    explicit TargetRestore(Event* event) : _event(event), _target(event->getCurrentTarget()) {}
    ~TargetRestore() { _event->setCurrentTarget(_target); }
    TargetRestore(const TargetRestore&) = delete;
    TargetRestore& operator=(const TargetRestore&) = delete;

private:
    Event* _event;
    Node* _target;
};

// The running scene without making a director.
Scene* runningScene() { return Director::hasInstance() ? Director::getInstance()->getRunningScene() : nullptr; }

template <typename T>
bool eraseFirst(std::vector<T>& list, const T& value) {
    // Erasing keeps the order of the remaining entries, which the sorted listener lists depend on.
    // Of two equal entries the earlier one goes, and purgeRemovedListeners makes use of that.
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Runs one listener's handler with its node held: the handler may remove the
// node, whose last owner its parent may be. (The listener itself stays listed,
// and so held, until the outermost dispatch ends.)
inline bool callHeld(const std::function<bool(EventListener*)>& step, EventListener* listener) {
    ScopedRetain keepNode(listener->getAssociatedNode());
    return step(listener);
}

// Holds every camera of a dispatch's copy of the camera list until the walk
// over them ends: a handler may remove a camera from the scene.
class HeldCameras {
public:
    explicit HeldCameras(const std::vector<Camera*>& cameras) : _cameras(cameras) {
        for (Camera* camera : _cameras) camera->retain();
    }
    ~HeldCameras() {
        for (Camera* camera : _cameras) camera->release();
    }
    HeldCameras(const HeldCameras&) = delete;
    HeldCameras& operator=(const HeldCameras&) = delete;
    const std::vector<Camera*>& list() const { return _cameras; }

private:
    const std::vector<Camera*> _cameras;
};

const std::string kEmptyID;
const std::string kFocusID = "__cc_focus_event";

}  // namespace

EventDispatcher::EventDispatcher() {
    _toAddedListeners.reserve(50);
    _toRemovedListeners.reserve(50);
    // Listeners of these ids survive removeAllEventListeners. They can still be removed one by
    // one, by their id or with the dispatcher itself.
    _internalCustomListenerIDs = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};
}

EventDispatcher::~EventDispatcher() {
    // The internal ids have to be forgotten first: removeAllEventListeners would otherwise spare
    // their listeners, and the references the dispatcher holds on them would not be given back.
    _internalCustomListenerIDs.clear();
    removeAllEventListeners();
}

// --- registry ------------------------------------------------------------------

// A listener made by its constructor alone has no kind until its init runs:
// it is refused like one that is not available. Its id says nothing about
// that: the empty text is a custom event's name like any other.
bool EventDispatcher::isAddable(EventListener* listener) {
    return listener && listener->getType() != EventListener::Type::UNKNOWN && listener->checkAvailable();
}

// A listener lives in one list only: filed a second time it would stay bound
// to a node that may die (and be heard through a stale node entry) while its
// other registration hears nothing once its flags change.
bool EventDispatcher::isAlreadyRegistered(EventListener* listener) {
    if (!listener->isRegistered()) return false;
    log("EventDispatcher: a listener that is already registered is not added again");
    return true;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!isAddable(listener) || !node || isAlreadyRegistered(listener)) return;
    // A node takes its listeners out of its own dispatcher when it goes: one
    // bound here while the node reports to another (or none) would outlive it.
    if (node->getEventDispatcher() != this) {
        log("EventDispatcher::addEventListenerWithSceneGraphPriority: the node reports to another dispatcher; the "
            "listener is not added");
        return;
    }
    listener->setAssociatedNode(node);
    // Priority 0 is the mark of a scene-graph listener: addListenerNow chooses the list by it. The
    // fixed-priority functions refuse 0 for the same reason.
    listener->setFixedPriority(0);
    // Set before the listener is filed or queued, so that a second add is refused even while the
    // first one still waits for a dispatch to end.
    listener->setRegistered(true);
    addListenerOrQueue(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    if (!isAddable(listener) || fixedPriority == 0 || isAlreadyRegistered(listener)) return;
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    // A fixed-priority listener has no node whose resume could wake it, so a pause left from an
    // earlier registration is lifted here.
    listener->setPaused(false);
    addListenerOrQueue(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Priority 1 puts the callback behind the scene-graph listeners of the same event name and
    // ahead of fixed priorities from 2 on.
    if (listener) addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

// Files the listener at once, or queues it when a dispatch is running, because growing a list
// under a walk could move its storage. A queued listener does not hear the event being dispatched.
// Both ways take one reference here; addListenerNow takes none, so a queued listener carries its
// reference over into the list later.
void EventDispatcher::addListenerOrQueue(EventListener* listener) {
    if (_inDispatch == 0) {
        addListenerNow(listener);
    } else {
        _toAddedListeners.push_back(listener);
    }
    listener->retain();  // the dispatcher's reference
}

void EventDispatcher::addListenerNow(EventListener* listener) {
    const std::string& id = listener->getListenerID();
    std::unique_ptr<ListenerBucket>& bucket = _listenerMap[id];
    if (!bucket) bucket = std::make_unique<ListenerBucket>();
    if (listener->getFixedPriority() != 0) {
        if (!bucket->fixed) {
            bucket->fixed = std::make_unique<ListenerVector>();
            bucket->fixed->reserve(100);
        }
        bucket->fixed->push_back(listener);
        // The new entry sits at the end until the id's next dispatch sorts the list and counts the
        // negative priorities again.
        markDirty(id, FIXED_PRIORITY);
        return;
    }
    if (!bucket->sceneGraph) {
        bucket->sceneGraph = std::make_unique<ListenerVector>();
        bucket->sceneGraph->reserve(100);
    }
    bucket->sceneGraph->push_back(listener);
    markDirty(id, SCENE_GRAPH_PRIORITY);
    Node* node = listener->getAssociatedNode();
    // The binding has to come before the resume below, which finds the node's listeners through
    // this map.
    bindNodeAndListener(node, listener);
    // A running node's listeners all wake up; others wait for the node's resume.
    if (node->isRunning()) resumeEventListenersForTarget(node, false);
}

void EventDispatcher::markDirty(const std::string& listenerID, uint8_t flags) {
    // The flags are or-ed together, so a pending fixed-priority sort is not lost when the
    // scene-graph order becomes dirty too. An id without an entry starts from 0.
    _priorityDirtyFlagMap[listenerID] |= flags;
}

void EventDispatcher::bindNodeAndListener(Node* node, EventListener* listener) {
    _nodeListenersMap[node].push_back(listener);
}

void EventDispatcher::unbindNodeAndListener(Node* node, EventListener* listener) {
    auto it = _nodeListenersMap.find(node);
    if (it == _nodeListenersMap.end()) return;
    eraseFirst(it->second, listener);
    // A node without listeners must have no entry: setDirtyForNode and collectNodePriorities take
    // the mere presence of the key as a sign that the node has some. It also keeps pointers to
    // nodes that are gone out of the map.
    if (it->second.empty()) _nodeListenersMap.erase(it);
}

EventDispatcher::ListenerBucket* EventDispatcher::bucketOf(const std::string& listenerID) {
    auto it = _listenerMap.find(listenerID);
    return it == _listenerMap.end() ? nullptr : it->second.get();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    // A removal already waiting for the end of the dispatch is not queued twice, as the clean-up
    // gives back a reference for a queued entry.
    if (std::find(_toRemovedListeners.begin(), _toRemovedListeners.end(), listener) != _toRemovedListeners.end()) {
        return;
    }
    for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
        ListenerBucket* bucket = it->second.get();
        bool found = false;
        auto takeOut = [&](ListenerVector* list) {
            if (!list) return false;
            auto at = std::find(list->begin(), list->end(), listener);
            if (at == list->end()) return false;
            // This extra reference keeps the listener usable after the list's own is released: its
            // id is still read below to set the dirty flag. The release under `found` gives it
            // back.
            listener->retain();
            listener->setRegistered(false);
            if (Node* node = listener->getAssociatedNode()) {
                unbindNodeAndListener(node, listener);
                listener->setAssociatedNode(nullptr);
            }
            if (_inDispatch == 0) {
                list->erase(at);
                listener->release();
            } else {
                // The entry and its reference stay in the list until the outermost dispatch ends,
                // so positions do not shift under a walk. The cleared registered flag is what
                // silences the listener until then.
                _toRemovedListeners.push_back(listener);
            }
            return true;
        };
        if (takeOut(bucket->sceneGraph.get())) {
            found = true;
            markDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
        } else if (takeOut(bucket->fixed.get())) {
            found = true;
            markDirty(listener->getListenerID(), FIXED_PRIORITY);
        }
        if (bucket->empty()) {
            // The bucket's own id: a listener found in no bucket may be one
            // this dispatcher let go of already (every listener removed), which
            // its owner still names.
            _priorityDirtyFlagMap.erase(it->first);
            it = _listenerMap.erase(it);
        } else {
            ++it;
        }
        if (found) {
            listener->release();
            return;
        }
    }
    // Not found in a bucket, it may still be waiting to be added. The search compares pointers and
    // reads nothing from the listener unless it is in the queue.
    if (eraseFirst(_toAddedListeners, listener)) {
        listener->setRegistered(false);
        listener->release();
    }
}

void EventDispatcher::dropPendingAdds(const std::function<bool(EventListener*)>& matches) {
    for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
        EventListener* listener = *it;
        if (matches(listener)) {
            listener->setRegistered(false);
            listener->setAssociatedNode(nullptr);
            it = _toAddedListeners.erase(it);
            // The release comes last because it may destroy the listener; by then the queue no
            // longer names it.
            listener->release();
        } else {
            ++it;
        }
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        // A copy is walked because removeEventListener unbinds each listener from this very vector
        // and erases the map entry together with the last one.
        const ListenerVector copy = it->second;
        for (EventListener* listener : copy) removeEventListener(listener);
    }
    // Queued listeners are not in the node map yet but already carry their node, so they are
    // matched by it. Left in the queue they would be bound to the node after it asked to be rid of
    // them.
    dropPendingAdds([target](EventListener* listener) { return listener->getAssociatedNode() == target; });
    if (recursive) {
        for (Node* child : target->getChildren()) removeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::removeListenersById(const std::string& listenerID) {
    auto it = _listenerMap.find(listenerID);
    if (it != _listenerMap.end()) {
        ListenerBucket* bucket = it->second.get();
        for (ListenerVector* list : {bucket->sceneGraph.get(), bucket->fixed.get()}) {
            if (!list) continue;
            for (auto at = list->begin(); at != list->end();) {
                EventListener* listener = *at;
                listener->setRegistered(false);
                if (Node* node = listener->getAssociatedNode()) {
                    unbindNodeAndListener(node, listener);
                    listener->setAssociatedNode(nullptr);
                }
                if (_inDispatch == 0) {
                    at = list->erase(at);
                    listener->release();
                } else {
                    // During a dispatch the listener is only marked: a walk may be standing on
                    // this list. The later sweep of the id drops unregistered entries and releases
                    // them, so these need no place in the removal queue.
                    ++at;
                }
            }
        }
        _priorityDirtyFlagMap.erase(listenerID);
        // A running dispatch may hold a pointer to this bucket, so the bucket is destroyed here
        // only when no dispatch is under way.
        if (_inDispatch == 0) _listenerMap.erase(it);
    }
    dropPendingAdds([&listenerID](EventListener* listener) { return listener->getListenerID() == listenerID; });
}

void EventDispatcher::removeEventListenersForType(int listenerType) {
    switch (listenerType) {
        case 1:
            removeListenersById(EventListenerTouchOneByOne::LISTENER_ID);
            break;
        case 2:
            removeListenersById(EventListenerTouchAllAtOnce::LISTENER_ID);
            break;
        case 3:
            removeListenersById(EventListenerKeyboard::LISTENER_ID);
            break;
        case 4:
            removeListenersById(EventListenerMouse::LISTENER_ID);
            break;
        case 5:
            removeListenersById(EventListenerAcceleration::LISTENER_ID);
            break;
        default:
            break;
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName) {
    removeListenersById(customEventName);
}

void EventDispatcher::removeAllEventListeners() {
    // The ids are copied first because removeListenersById erases map entries, which would
    // invalidate both the loop over the map and a reference to the key passed in.
    std::vector<std::string> ids;
    bool internalPresent = false;
    for (const auto& entry : _listenerMap) {
        if (_internalCustomListenerIDs.count(entry.first)) {
            internalPresent = true;
        } else {
            ids.push_back(entry.first);
        }
    }
    for (const std::string& id : ids) removeListenersById(id);
    if (!internalPresent && _inDispatch == 0) _listenerMap.clear();
    // Listeners still waiting to be added go too (unless internal).
    dropPendingAdds(
        [this](EventListener* listener) { return !_internalCustomListenerIDs.count(listener->getListenerID()); });
}

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        for (EventListener* listener : it->second) listener->setPaused(true);
    }
    // A listener queued during a dispatch is not bound to its node yet, so the map above misses
    // it. The queue is searched as well to let its pause state follow the node.
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(true);
    }
    if (recursive) {
        for (Node* child : target->getChildren()) pauseEventListenersForTarget(child, true);
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        for (EventListener* listener : it->second) listener->setPaused(false);
    }
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(false);
    }
    // The node may have moved or returned to the scene while it was paused, so the order of its
    // listeners is worked out anew at the next dispatch.
    setDirtyForNode(target);
    if (recursive) {
        for (Node* child : target->getChildren()) resumeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::setPriority(EventListener* listener, int fixedPriority) {
    // A change to 0 is refused: the listener would sit in the fixed list while its priority named
    // it a scene-graph one.
    if (!listener || fixedPriority == 0) return;
    for (auto& entry : _listenerMap) {
        ListenerVector* fixed = entry.second->fixed.get();
        if (!fixed || std::find(fixed->begin(), fixed->end(), listener) == fixed->end()) continue;
        if (listener->getFixedPriority() != fixedPriority) {
            listener->setFixedPriority(fixedPriority);
            markDirty(listener->getListenerID(), FIXED_PRIORITY);
        }
        return;
    }
}

bool EventDispatcher::hasEventListener(const std::string& listenerID) const {
    return _listenerMap.count(listenerID) != 0;
}

void EventDispatcher::setDirtyForNode(Node* node) {
    if (!node) return;
    // Nodes without listeners are passed over, but their children are still visited, since a
    // listener may be bound anywhere below.
    if (_nodeListenersMap.count(node)) _dirtyNodes.insert(node);
    for (Node* child : node->getChildren()) setDirtyForNode(child);
}

// Turns dirty nodes into dirty ids, as sorting works by id. A node with a touch and a keyboard
// listener marks those two ids, and the lists of other ids keep their order without a new sort. It
// has to run before sortListenersFor, which looks at the flags alone. A node that has lost its
// listeners since it was marked is skipped.
void EventDispatcher::applyDirtyNodes() {
    if (_dirtyNodes.empty()) return;
    for (Node* node : _dirtyNodes) {
        auto it = _nodeListenersMap.find(node);
        if (it == _nodeListenersMap.end()) continue;
        for (EventListener* listener : it->second) markDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
    }
    _dirtyNodes.clear();
}

void EventDispatcher::sortListenersFor(const std::string& listenerID) {
    auto it = _priorityDirtyFlagMap.find(listenerID);
    if (it == _priorityDirtyFlagMap.end() || it->second == 0) return;
    const uint8_t flags = it->second;
    // The flags are cleared before sorting, and the scene-graph one is set again below when there
    // is no running scene, so the sort is tried again at the next dispatch.
    it->second = 0;
    if (flags & FIXED_PRIORITY) sortFixedPriorityListeners(listenerID);
    if (flags & SCENE_GRAPH_PRIORITY) {
        if (Scene* scene = runningScene()) {
            sortSceneGraphListeners(listenerID, scene);
        } else {
            // The scene-graph order waits for a running scene.
            _priorityDirtyFlagMap[listenerID] = SCENE_GRAPH_PRIORITY;
        }
    }
}

// Sorts lower values first and counts the negative ones, which is where delivery pauses for the
// scene-graph listeners. Priorities 3, -2, 1, -5 become -5, -2, 1, 3 with a count of 2. The sort
// is stable, so listeners of equal priority keep the order they had.
void EventDispatcher::sortFixedPriorityListeners(const std::string& listenerID) {
    ListenerBucket* bucket = bucketOf(listenerID);
    if (!bucket || !bucket->fixed) return;
    ListenerVector& fixed = *bucket->fixed;
    std::stable_sort(fixed.begin(), fixed.end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    std::ptrdiff_t negative = 0;
    while (negative < static_cast<std::ptrdiff_t>(fixed.size()) && fixed[negative]->getFixedPriority() < 0) {
        ++negative;
    }
    bucket->negativeCount = negative;
}

// Numbers the nodes of the running scene by a fresh walk from its root, then puts the listeners
// with the highest numbers first. The numbers are thrown away and made again for each sort, since
// nodes may have been moved, reordered or removed in between. Several listeners on one node share
// a number and keep their relative order.
void EventDispatcher::sortSceneGraphListeners(const std::string& listenerID, Node* root) {
    ListenerBucket* bucket = bucketOf(listenerID);
    if (!bucket || !bucket->sceneGraph) return;
    _nodePriorityIndex = 0;
    _nodePriorityMap.clear();
    collectNodePriorities(root, true);
    // Each listener's priority is looked up once, not twice per comparison;
    // a node outside the running scene has priority 0 (last).
    ListenerVector& listeners = *bucket->sceneGraph;
    std::vector<std::pair<int, EventListener*>> ranked;
    ranked.reserve(listeners.size());
    for (EventListener* listener : listeners) {
        auto found = _nodePriorityMap.find(listener->getAssociatedNode());
        ranked.emplace_back(found == _nodePriorityMap.end() ? 0 : found->second, listener);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < ranked.size(); ++i) listeners[i] = ranked[i].second;
}

// Visits a node's children below local z 0, then the node, then its other children, and files
// nodes that have listeners under their global z. With one global z, a node with children A at -1
// and B at 2 gives A, the node, B, numbered 1, 2, 3 if all three have listeners; the highest
// number is served first, so B hears an event before its parent. Numbers are handed out once the
// root's walk is complete.
void EventDispatcher::collectNodePriorities(Node* node, bool isRoot) {
    // The loop over negative children stops at the first one that is not negative, so the children
    // have to be in local z order before they are read.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    const bool hasListeners = _nodeListenersMap.count(node) != 0;
    // 0 and negative zero are one key.
    const float globalZ = node->getGlobalZOrder() == 0.0f ? 0.0f : node->getGlobalZOrder();
    if (!children.empty()) {
        std::size_t i = 0;
        for (; i < children.size(); ++i) {
            Node* child = children.at(static_cast<ssize_t>(i));
            if (!child || child->getLocalZOrder() >= 0) break;
            collectNodePriorities(child, false);
        }
        if (hasListeners) _globalZOrderNodeMap[globalZ].push_back(node);
        for (; i < children.size(); ++i) {
            Node* child = children.at(static_cast<ssize_t>(i));
            if (child) collectNodePriorities(child, false);
        }
    } else if (hasListeners) {
        _globalZOrderNodeMap[globalZ].push_back(node);
    }
    if (isRoot) {
        for (const auto& entry : _globalZOrderNodeMap) {
            // Counting up before the assignment makes 1 the lowest number, which leaves 0 free for
            // nodes this walk did not reach.
            for (Node* ordered : entry.second) _nodePriorityMap[ordered] = ++_nodePriorityIndex;
        }
        // The map is a member filled by the whole recursion, so it is emptied for the next sort;
        // leftovers would number nodes of an earlier walk again.
        _globalZOrderNodeMap.clear();
    }
}

// --- dispatch ----------------------------------------------------------------------

const std::string& EventDispatcher::listenerIdOf(const Event* event) {
    switch (event->getType()) {
        case Event::Type::KEYBOARD:
            return EventListenerKeyboard::LISTENER_ID;
        case Event::Type::ACCELERATION:
            return EventListenerAcceleration::LISTENER_ID;
        case Event::Type::MOUSE:
            return EventListenerMouse::LISTENER_ID;
        case Event::Type::FOCUS:
            return kFocusID;
        case Event::Type::CUSTOM:
            return static_cast<const EventCustom*>(event)->getEventName();
        case Event::Type::GAME_CONTROLLER:
            return EventListenerController::LISTENER_ID;
        default:
            return kEmptyID;
    }
}

// The registered flag matters in the middle of a dispatch: a listener removed by an earlier
// handler is still in the list and is passed over because of it.
bool EventDispatcher::eligible(const EventListener* listener) {
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// Walks the fixed list in two parts around the scene-graph list, with `i` carrying the place
// across. For fixed priorities -5, -2, 1, 3 the first loop leaves `i` at 2, the scene-graph
// listeners follow, and the last loop goes on with 1 and 3. A step that returns true ends the
// whole delivery, so a negative priority can keep an event from the scene graph.
void EventDispatcher::deliverToListeners(ListenerBucket* bucket, const Step& step) {
    std::size_t i = 0;
    ListenerVector* fixed = bucket->fixed.get();
    if (fixed && !fixed->empty() && bucket->negativeCount > 0) {
        for (; i < static_cast<std::size_t>(bucket->negativeCount) && i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (eligible(listener) && callHeld(step, listener)) return;
        }
    }
    if (ListenerVector* sceneGraph = bucket->sceneGraph.get()) {
        // By position: a nested dispatch may re-sort the list under this walk.
        for (std::size_t j = 0; j < sceneGraph->size(); ++j) {
            EventListener* listener = (*sceneGraph)[j];
            if (eligible(listener) && callHeld(step, listener)) return;
        }
    }
    fixed = bucket->fixed.get();
    if (fixed) {
        const std::size_t size = fixed->size();
        for (; i < size && i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (eligible(listener) && callHeld(step, listener)) return;
        }
    }
}

// Same order as deliverToListeners, but the scene-graph part is run once for each visible camera,
// from the back of the camera list to its front. A listener takes part when its node's camera mask
// shares a bit with the camera's flag, so a node seen by two cameras may be called under both.
// Without a running scene this part is left out, while fixed-priority listeners are still served.
void EventDispatcher::deliverToListenersPerCamera(ListenerBucket* bucket, const Step& step) {
    std::size_t i = 0;
    ListenerVector* fixed = bucket->fixed.get();
    if (fixed && !fixed->empty() && bucket->negativeCount > 0) {
        for (; i < static_cast<std::size_t>(bucket->negativeCount) && i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (eligible(listener) && callHeld(step, listener)) return;
        }
    }
    Scene* scene = runningScene();
    if (bucket->sceneGraph && scene) {
        // Eligibility is judged once, before the first camera, and the order is frozen, so a
        // nested dispatch that sorts the list again does not disturb this walk. The pointers stay
        // valid because removed listeners keep their reference until the outermost dispatch ends.
        ListenerVector collected;
        collected.reserve(bucket->sceneGraph->size());
        for (EventListener* listener : *bucket->sceneGraph) {
            if (eligible(listener)) collected.push_back(listener);
        }
        const HeldCameras held(scene->getCameras());
        const std::vector<Camera*>& cameras = held.list();
        bool stopped = false;
        for (auto camera = cameras.rbegin(); camera != cameras.rend() && !stopped; ++camera) {
            if (!(*camera)->isVisible()) continue;
            // Handlers can ask which camera the event is being delivered for. The value is set
            // back to null after the loop, also when a listener stopped it.
            Camera::setVisitingCamera(*camera);
            const auto flag = static_cast<unsigned short>((*camera)->getCameraFlag());
            const std::size_t count = collected.size();
            for (std::size_t k = 0; k < count; ++k) {
                EventListener* listener = collected[k];
                // A node is read twice, far apart: its camera mask, and its
                // count when it is held for the handler. Asking for the count's
                // line of a node a few places ahead overlaps the wait.
                if (k + 4 < count) __builtin_prefetch(collected[k + 4]->getAssociatedNode());
                Node* node = listener->getAssociatedNode();
                // Removing a listener clears its node, so one removed by an earlier handler fails
                // the null test here although it is still in the collected copy.
                if (node && (node->getCameraMask() & flag) && callHeld(step, listener)) {
                    stopped = true;
                    break;
                }
            }
        }
        Camera::setVisitingCamera(nullptr);
        if (stopped) return;
    }
    fixed = bucket->fixed.get();
    if (fixed) {
        const std::size_t size = fixed->size();
        for (; i < size && i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (eligible(listener) && callHeld(step, listener)) return;
        }
    }
}

namespace {

// Whether the record is of the class its kind promises. Listeners read an
// event through the class of its kind; a script can make a bare event that
// claims a kind with a record of its own, which must never be read as one.
bool isRecordOfItsKind(const Event* event) {
    switch (event->getType()) {
        case Event::Type::TOUCH:
            return dynamic_cast<const EventTouch*>(event) != nullptr;
        case Event::Type::KEYBOARD:
            return dynamic_cast<const EventKeyboard*>(event) != nullptr;
        case Event::Type::ACCELERATION:
            return dynamic_cast<const EventAcceleration*>(event) != nullptr;
        case Event::Type::MOUSE:
            return dynamic_cast<const EventMouse*>(event) != nullptr;
        case Event::Type::FOCUS:
            return dynamic_cast<const EventFocus*>(event) != nullptr;
        case Event::Type::GAME_CONTROLLER:
            return dynamic_cast<const EventController*>(event) != nullptr;
        case Event::Type::CUSTOM:
            return dynamic_cast<const EventCustom*>(event) != nullptr;
        default:
            return true;  // kinds without a record of their own
    }
}

}  // namespace

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_isEnabled || !event) return;
    if (!isRecordOfItsKind(event)) {
        log("EventDispatcher: an event of kind %d without its record is not dispatched",
            static_cast<int>(event->getType()));
        return;
    }
    // A handler may make the director (its last owner) let go of it.
    ScopedRetain keep(this);
    applyDirtyNodes();
    DispatchGuard guard(_inDispatch);
    TargetRestore restore(event);
    if (event->getType() == Event::Type::TOUCH) {
        // The cast holds because the record check above has confirmed the class for this kind of
        // event.
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    const std::string& id = listenerIdOf(event);
    // Sorting precedes the walk and also refreshes the count of negative priorities that the
    // delivery uses to split the fixed list.
    sortListenersFor(id);
    if (ListenerBucket* bucket = bucketOf(id)) {
        Step step = [event](EventListener* listener) {
            event->setCurrentTarget(listener->getAssociatedNode());
            if (listener->getOnEvent()) listener->getOnEvent()(event);
            // A stopped event ends the walk after the current listener. Stopping is possible even
            // for a listener without a callback if the event was stopped beforehand, as the state
            // is read after each step.
            return event->isStopped();
        };
        if (event->getType() == Event::Type::MOUSE) {
            deliverToListenersPerCamera(bucket, step);
        } else {
            deliverToListeners(bucket, step);
        }
    }
    // Called while the guard is still alive, so the outermost dispatch sees a depth of 1 here and
    // a nested one sees more and leaves the changes to it.
    applyPendingChanges(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData) {
    HeldEvent<EventCustom> event(eventName);
    event->setUserData(optionalUserData);
    dispatchEvent(event.get());
    // The user data is the caller's and may not outlive this call; a listener
    // that keeps the event finds none.
    event->setUserData(nullptr);
}

// Offers each touch to the one-by-one listeners first, then hands the touches none of them
// swallowed to the all-at-once listeners as one list. A one-by-one listener claims a touch by
// returning true from touchBegan, and later phases of that touch reach it only because of the
// claim. A stopped event ends everything at once, including touches not yet offered.
void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    sortListenersFor(EventListenerTouchOneByOne::LISTENER_ID);
    sortListenersFor(EventListenerTouchAllAtOnce::LISTENER_ID);
    ListenerBucket* oneByOne = bucketOf(EventListenerTouchOneByOne::LISTENER_ID);
    ListenerBucket* allAtOnce = bucketOf(EventListenerTouchAllAtOnce::LISTENER_ID);
    if (!oneByOne && !allAtOnce) return;

    const bool needsRemaining = oneByOne && allAtOnce;
    const std::vector<Touch*> touches = event->getTouches();
    // This copy shrinks while the loop below walks the other one. `position` is the current
    // touch's place in it and moves on only past touches that were kept. With touches a, b, c and
    // b swallowed, b is erased at 1, `position` stays 1, and c is then found there; the
    // all-at-once listeners get a and c.
    std::vector<Touch*> remaining = touches;
    std::size_t position = 0;

    if (oneByOne) {
        for (Touch* touch : touches) {
            bool swallowed = false;
            Step step = [&, touch](EventListener* base) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
                if (!listener->isRegistered()) return false;
                event->setCurrentTarget(listener->getAssociatedNode());
                bool claimed = false;
                auto& claimedTouches = listener->_claimedTouches;
                const auto code = event->getEventCode();
                if (code == EventTouch::EventCode::BEGAN) {
                    if (listener->touchBegan) {
                        claimed = listener->touchBegan(touch, event);
                        // The callback may have removed its own listener; a claim is then not
                        // recorded, since no later phase will be delivered to it.
                        if (claimed && listener->isRegistered()) claimedTouches.push_back(touch);
                    }
                } else {
                    auto at = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
                    if (at != claimedTouches.end()) {
                        // A touch claimed at its start counts as claimed in later phases as well,
                        // so a swallowing listener keeps its moves and its end from the
                        // all-at-once listeners too.
                        claimed = true;
                        switch (code) {
                            case EventTouch::EventCode::MOVED:
                                if (listener->touchMoved) listener->touchMoved(touch, event);
                                break;
                            case EventTouch::EventCode::ENDED:
                            case EventTouch::EventCode::CANCELLED: {
                                const auto& callback = code == EventTouch::EventCode::ENDED ? listener->touchEnded
                                                                                            : listener->touchCancelled;
                                if (callback) callback(touch, event);
                                if (listener->isRegistered()) {
                                    // The callback may have changed the list: find the touch again.
                                    eraseFirst(claimedTouches, touch);
                                }
                                break;
                            }
                            default:
                                break;
                        }
                    }
                }
                if (event->isStopped()) {
                    // The callers return without another clean-up once the event is stopped, so it
                    // is done here. It may free this listener and its bucket, which is why nothing
                    // after it touches either and the delivery returns straight away.
                    applyPendingChanges(event);
                    return true;
                }
                if (claimed && listener->isRegistered() && listener->isSwallowTouches()) {
                    if (needsRemaining && position < remaining.size()) {
                        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(position));
                    }
                    swallowed = true;
                    return true;
                }
                return false;
            };
            deliverToListenersPerCamera(oneByOne, step);
            if (event->isStopped()) return;
            if (!swallowed) ++position;
        }
    }

    if (allAtOnce && !remaining.empty()) {
        Step step = [&](EventListener* base) {
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            if (!listener->isRegistered()) return false;
            event->setCurrentTarget(listener->getAssociatedNode());
            // A pointer to the listener's member avoids copying the function object. It stays null
            // for a phase not listed here, and an unset callback is skipped, but a stopped event
            // still ends the walk.
            const EventListenerTouchAllAtOnce::ccTouchesCallback* callback = nullptr;
            switch (event->getEventCode()) {
                case EventTouch::EventCode::BEGAN:
                    callback = &listener->touchesBegan;
                    break;
                case EventTouch::EventCode::MOVED:
                    callback = &listener->touchesMoved;
                    break;
                case EventTouch::EventCode::ENDED:
                    callback = &listener->touchesEnded;
                    break;
                case EventTouch::EventCode::CANCELLED:
                    callback = &listener->touchesCancelled;
                    break;
                default:
                    break;
            }
            if (callback && *callback) (*callback)(remaining, event);
            if (event->isStopped()) {
                applyPendingChanges(event);
                return true;
            }
            return false;
        };
        deliverToListenersPerCamera(allAtOnce, step);
        if (event->isStopped()) return;
    }
    applyPendingChanges(event);
}

// Drops the entries of one id that were unregistered during the dispatch and gives back the
// reference each held. An entry is also struck from the removal queue, as purgeRemovedListeners
// would otherwise release the same listener a second time. An emptied list is destroyed, which the
// walks allow for by testing the list pointer.
void EventDispatcher::sweepUnregistered(const std::string& listenerID) {
    ListenerBucket* bucket = bucketOf(listenerID);
    if (!bucket) return;
    for (std::unique_ptr<ListenerVector>* list : {&bucket->sceneGraph, &bucket->fixed}) {
        if (!*list) continue;
        ListenerVector& entries = **list;
        for (auto at = entries.begin(); at != entries.end();) {
            EventListener* listener = *at;
            if (listener->isRegistered()) {
                ++at;
                continue;
            }
            at = entries.erase(at);
            eraseFirst(_toRemovedListeners, listener);
            listener->release();
        }
        if (entries.empty()) list->reset();
    }
}

// Brings the registry up to date after the outermost dispatch: entries of the event's own ids are
// swept, empty buckets go with their dirty flags, queued listeners are filed, and removals still
// queued are carried out. The last part covers listeners of other ids, for example a keyboard
// listener removed by a touch handler. Nested calls return at once because an outer walk still
// stands on the lists.
void EventDispatcher::applyPendingChanges(const Event* event) {
    if (_inDispatch > 1) return;
    if (event->getType() == Event::Type::TOUCH) {
        sweepUnregistered(EventListenerTouchOneByOne::LISTENER_ID);
        sweepUnregistered(EventListenerTouchAllAtOnce::LISTENER_ID);
    } else {
        sweepUnregistered(listenerIdOf(event));
    }
    for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
        if (it->second->empty()) {
            _priorityDirtyFlagMap.erase(it->first);
            it = _listenerMap.erase(it);
        } else {
            ++it;
        }
    }
    if (!_toAddedListeners.empty()) {
        // The queue is emptied before filing starts, since addListenerNow may resume a node's
        // listeners and that walks the queue. The explicit clear is needed because a moved-from
        // vector has no promised content. The references taken when queueing pass to the lists.
        const ListenerVector adds = std::move(_toAddedListeners);
        _toAddedListeners.clear();
        for (EventListener* listener : adds) addListenerNow(listener);
    }
    if (!_toRemovedListeners.empty()) purgeRemovedListeners();
}

void EventDispatcher::purgeRemovedListeners() {
    for (EventListener* listener : _toRemovedListeners) {
        ListenerBucket* bucket = bucketOf(listener->getListenerID());
        bool found = false;
        if (bucket) {
            for (std::unique_ptr<ListenerVector>* list : {&bucket->sceneGraph, &bucket->fixed}) {
                // A listener removed and added again with the same kind of priority in one
                // dispatch is listed twice by now, the old entry ahead of the new. Taking the
                // first match removes the old one and leaves the new registration in place.
                if (*list && eraseFirst(**list, listener)) {
                    found = true;
                    listener->release();
                    if ((*list)->empty()) list->reset();
                }
            }
        }
        // When no list names the listener any more, the reference that its queued removal stands
        // for is given back here.
        if (!found) listener->release();
    }
    _toRemovedListeners.clear();
}

}  // namespace stage2d
