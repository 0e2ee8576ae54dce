#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"
#include "foundation/base/Vector.h"
#include "foundation/math/AffineTransform.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"

#include "core/base/Timer.h"
#include "scene/node/NodeMemory.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace stage2d {

class Action;
class ActionRunner;
class Camera;
class ClippingNode;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;
class Touch;
class Node;

namespace node_holders {
bool reachesUp(const Node* from, const Node* target);
}

// A node of the scene graph: a local transform (position, anchor, rotation,
// scale, skew, an optional additional matrix), an ordered list of retained
// children, a weak parent link, a tag and a name, and cached matrices rebuilt
// only when a property changed. Every frame the scene visits its tree once per
// camera: each node folds its parent's model-view matrix with its own
// node-to-parent matrix, visits its children of negative Z order, draws itself
// and visits the rest.
//
// Ownership: a parent retains each child once; the parent link is weak. The
// node retains the scheduler, action runner and event dispatcher it was given
// (the director's at construction).
//
// Child operations trust one of their arguments: a child is never null. A
// child that already has a parent (it would sit in two lists), that is this
// node, one of its ancestors or a node that holds this one through a stencil
// (it would close a cycle), or that a clipping node holds as its stencil (it
// enters and exits its stencil itself) is refused with a log line. The parent
// link is only ever a node that holds the child: setParent refuses any other.
//
// The walks over a node's children, and what a handler may do during each.
// Handlers (script events, callbacks, components) run inside the life-cycle
// walks (onEnter, onEnterTransitionDidFinish, onExitTransitionDidStart,
// onExit, cleanup) and inside the removals (removeChild, removeAllChildren,
// and ProtectedNode's protected forms), and may add, remove, move and sort
// nodes anywhere, this node and the one being called included. The rule every
// walk keeps: it calls exactly the children listed when it starts, each once,
// in that order, wherever a handler moves them meanwhile; a child that a
// handler took out of the list before the walk reached it is skipped, and a
// child added meanwhile is not called by the walk:
// - enter: a child added while this node enters is entered at once by
//   addChild, as under a running node (so every listed child runs once the
//   walk ends);
// - exit: a child added meanwhile never entered and has nothing to leave;
// - clean-up: a child added meanwhile is not cleaned;
// - removal of every child: the children listed at the start leave (exit
//   events, clean-up when asked), keep their parent link and stay listed
//   until the last of them has had its events (links and lists agree for the
//   later handlers), and then go together; a child added meanwhile stays, and
//   so does every record a subclass keeps of it. A child being taken out is
//   refused by addChild and setParent until its removal ends.
// Whatever the handlers do, a node hears enter and exit in turn, the
// transition events only between them and each once, and clean-up once per
// operation: every walk, removal and subclass sends a held node its events
// through the calls that keep those turns (enterHeld and the others below),
// never through a guard of its own.
// Each called node is held for the length of its call, and the walk holds the
// children it will call: a handler may drop their last references. A child
// removed while its removal is under way (from its own exit handler) is left
// to that removal. The child operations hold the node whose list they change
// until they return: a child's handler (or a clean-up that stops an action
// holding this node) may drop its last reference.
//
// Subclasses that keep records of their children (a position rule per child,
// an atlas slot, a letter index, an item list) add them when a child joins and
// forget them in childLeft, the one place every removal reports a child that
// left: they never clear their records on their own schedule around a walk.
//
// Operations that call out midway. Any operation that runs handlers in its
// middle (it removes or adds a child, sends an event, calls a callback) may
// meet, inside that call, a handler that calls it again on the same object, or
// another operation that changes the same lists, or drops the object's last
// reference. Each such operation does one of two things:
// - it reads its own state again after the call: no index, iterator, raw
//   pointer, "the shown item" or list is carried across it, a member it is
//   about to let go is cleared before the call (so a nested call finds it
//   gone), and it holds (ScopedRetain, a retained copy of a list) whatever
//   it still uses afterwards, this object included (ScopedRetain::ifReferenced
//   when the operation also runs from the object's own destruction);
// - or, when its work depends on what it read before (which layer, label or
//   sub-item is shown, the lines of a layout), it refuses a nested call of
//   itself on the same object with one log line (NestedCallRefusal) and the
//   outer call finishes alone; a change a handler made meanwhile is taken up
//   by the next call.
//
// Main thread only.
//
// Sections: creation and identity; transform properties; transforms; child
// list; visit and draw; life cycle; scheduling; actions; event listeners;
// components; colour and opacity; camera mask; program state.
class Node : public Ref {
public:
    // Visit flags handed down the tree.
    static constexpr uint32_t FLAGS_TRANSFORM_DIRTY = 1u << 0;
    static constexpr uint32_t FLAGS_CONTENT_SIZE_DIRTY = 1u << 1;
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 1u << 3;
    static constexpr uint32_t FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY;

    // Tag of a node that was never given one.
    static constexpr int INVALID_TAG = -1;

    // --- creation and identity ---------------------------------------------------
    // An autoreleased node, or null when init fails.
    static Node* create();
    // The number of nodes that are running now.
    static int getAttachedNodeCount();

    virtual std::string getDescription() const;

    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual const std::string& getName() const { return _name; }
    virtual void setName(const std::string& name);

    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Ref* getUserObject() { return _userObject; }
    virtual const Ref* getUserObject() const { return _userObject; }
    virtual void setUserObject(Ref* userObject);

    // The scene at the root of this node's tree; null for a root (a scene
    // included) and for a tree whose root is not a scene.
    virtual Scene* getScene() const;

    // --- transform properties ---------------------------------------------------
    virtual void setLocalZOrder(int localZOrder);
    virtual void setZOrder(int localZOrder) { setLocalZOrder(localZOrder); }
    // Stores the Z order without re-sorting the parent; the sort-key's
    // order-of-arrival half is kept.
    virtual void _setLocalZOrder(int z);
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual int getZOrder() const { return getLocalZOrder(); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }
    // Gives this node the next order of arrival among equal Z orders.
    void updateOrderOfArrival();

    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scale);
    virtual float getScale() const { return _scaleX; }
    virtual void setScale(float scaleX, float scaleY);

    virtual void setPosition(const Vec2& position);
    virtual void setPositionNormalized(const Vec2& position);
    virtual void setNormalizedPosition(const Vec2& position) { setPositionNormalized(position); }
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getPositionNormalized() const { return _normalizedPosition; }
    virtual const Vec2& getNormalizedPosition() const { return getPositionNormalized(); }
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
    virtual void setPositionZ(float positionZ);
    virtual void setVertexZ(float vertexZ) { setPositionZ(vertexZ); }
    virtual float getPositionZ() const { return _positionZ; }
    virtual float getVertexZ() const { return getPositionZ(); }

    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }

    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationZ_X; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ_X); }
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return _rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual void setRotationX(float rotationX) { setRotationSkewX(rotationX); }
    virtual float getRotationSkewX() const { return _rotationZ_X; }
    virtual float getRotationX() const { return getRotationSkewX(); }
    virtual void setRotationSkewY(float rotationY);
    virtual void setRotationY(float rotationY) { setRotationSkewY(rotationY); }
    virtual float getRotationSkewY() const { return _rotationZ_Y; }
    virtual float getRotationY() const { return getRotationSkewY(); }

    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual void ignoreAnchorPointForPosition(bool ignore) { setIgnoreAnchorPointForPosition(ignore); }
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // --- transforms -------------------------------------------------------------
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    // Up to, not including, the ancestor; null means the root.
    virtual Mat4 getNodeToParentTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToParentAffineTransform(Node* ancestor) const;
    // An explicit matrix in force until a property setter marks the transform.
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual AffineTransform nodeToParentTransform() const { return getNodeToParentAffineTransform(); }
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual AffineTransform parentToNodeTransform() const { return getParentToNodeAffineTransform(); }
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual AffineTransform nodeToWorldTransform() const { return getNodeToWorldAffineTransform(); }
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    virtual AffineTransform worldToNodeTransform() const { return getWorldToNodeAffineTransform(); }

    // Multiplied after the node's own matrix; null restores the plain one.
    void setAdditionalTransform(const Mat4* additionalTransform);
    void setAdditionalTransform(const Mat4& additionalTransform) { setAdditionalTransform(&additionalTransform); }
    void setAdditionalTransform(const AffineTransform& additionalTransform);

    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertToWindowSpace(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(Touch* touch) const;

    virtual Rect getBoundingBox() const;
    virtual Rect boundingBox() const { return getBoundingBox(); }
    virtual void updateTransform();

    // --- child list -------------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    template <typename T>
    T getChildByName(const std::string& name) const {
        return static_cast<T>(getChildByName(name));
    }
    // Patterns: "//" in front searches at any depth; "/.." at the end names the
    // parents of the matches; '/' separates levels; each segment is a regular
    // expression that must match a whole name. A segment that is not a valid
    // expression matches nothing, nor does a name longer than
    // kMaxEnumerateNameLength.
    static constexpr size_t kMaxEnumerateNameLength = 4096;
    virtual void enumerateChildren(const std::string& name, std::function<bool(Node*)> callback) const;
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual ssize_t getChildrenCount() const { return static_cast<ssize_t>(_children.size()); }
    // Only a node whose child list holds this one can be its parent, and null
    // only once the parent no longer holds it; anything else is refused with a
    // log line (addChild and removeChild set the link).
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortAllChildren();

    // --- visit and draw ---------------------------------------------------------
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void draw() final;
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void visit() final;
    // The model-view matrix of the last visit.
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }

    // --- life cycle -------------------------------------------------------------
    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    virtual void cleanup();

    void setOnEnterCallback(const std::function<void()>& callback) { _onEnterCallback = callback; }
    const std::function<void()>& getOnEnterCallback() const { return _onEnterCallback; }
    void setOnExitCallback(const std::function<void()>& callback) { _onExitCallback = callback; }
    const std::function<void()>& getOnExitCallback() const { return _onExitCallback; }
    void setonEnterTransitionDidFinishCallback(const std::function<void()>& callback) {
        _onEnterTransitionDidFinishCallback = callback;
    }
    const std::function<void()>& getonEnterTransitionDidFinishCallback() const {
        return _onEnterTransitionDidFinishCallback;
    }
    void setonExitTransitionDidStartCallback(const std::function<void()>& callback) {
        _onExitTransitionDidStartCallback = callback;
    }
    const std::function<void()>& getonExitTransitionDidStartCallback() const {
        return _onExitTransitionDidStartCallback;
    }

    // --- scheduling -------------------------------------------------------------
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }
    bool isScheduled(SEL_SCHEDULE selector);
    bool isScheduled(const std::string& key);
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void scheduleUpdateWithPriorityLua(int handler, int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(SEL_SCHEDULE selector);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    virtual void resume();
    virtual void pause();
    virtual void update(float delta);
    int getUpdateScriptHandler() const { return _updateScriptHandler; }
    int getScriptType() const { return _scriptType; }

    // --- actions (through the action runner; without one they do nothing) ------
    virtual void setActionManager(ActionRunner* actionManager);
    virtual ActionRunner* getActionManager() { return _actionManager; }
    virtual const ActionRunner* getActionManager() const { return _actionManager; }
    virtual Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    void stopActionsByFlags(unsigned int flags);
    Action* getActionByTag(int tag);
    ssize_t getNumberOfRunningActions() const;
    ssize_t getNumberOfRunningActionsByTag(int tag) const;

    // --- event listeners --------------------------------------------------------
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

    // --- components ----------------------------------------------------------------
    // Schedules this node's per-frame update so components get update calls;
    // false when a component of that name is already there.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    Component* getComponent(const std::string& name);

    // --- colour and opacity -----------------------------------------------------
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled);
    virtual void setOpacityModifyRGB(bool) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    // --- camera mask --------------------------------------------------------------
    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    unsigned short getCameraMask() const { return _cameraMask; }

    // --- program state --------------------------------------------------------------
    // Retained and bound to this node; the same state again changes nothing.
    virtual void setGLProgramState(GLProgramState* glProgramState);
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    // The shared state of the program, unless the current state already uses it.
    virtual void setGLProgram(GLProgram* glProgram);
    GLProgram* getGLProgram() const;

    virtual bool init() { return true; }

    // Every node starts on a 64-byte boundary, small ones from the size-class
    // pool (NodeMemory.h). The nothrow and placement forms keep working.
    static void* operator new(std::size_t size) { return allocateNodeBlock(size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* block, std::size_t size) noexcept { freeNodeBlock(block, size); }
    static void operator delete(void*, void*) noexcept {}

    // Actions point at their targets without holding them; the layer above
    // that runs actions installs this to forget a node whose last reference
    // goes (called once per such node that an action ever pointed at).
    using ActionTargetGoneHook = void (*)(Node* node);
    static void setActionTargetGoneHook(ActionTargetGoneHook hook);
    // Marks the node as one an action points at, so that its end reaches the
    // hook; the end clears the mark before it calls the hook, so each node
    // reaches the hook once.
    void setPointedAtByActions(bool pointedAt) { _pointedAtByActions = pointedAt; }

    // Only the constructor, without init: scripts' "new" makes nodes this way.
    Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

protected:
    // Takes a child out of the tree around it: its exit events while this node
    // runs, its clean-up when asked, then the parent link (so onExit still sees
    // its parent). The caller removes it from its own list.
    void unlinkChild(Node* child, bool cleanup);
    // A leaving child's exit and clean-up events, without the unlink.
    void sendLeavingEvents(Node* child, bool cleanup);
    // Unlinks the child found at `index` of `list`, erases it from there
    // (found again after its events when they moved it) and tells childLeft.
    // Nothing when its removal is already under way.
    void detachFrom(Vector<Node*>& list, Node* child, ptrdiff_t index, bool cleanup);
    // Takes out exactly the children `list` holds now, each once (a child its
    // handlers add stays), then tells childLeft of each.
    void detachAllFrom(Vector<Node*>& list, bool cleanup);
    // True (and logged) when `child` is this node, one of its ancestors or a
    // node that holds one of them through a stencil or grid target: adding it
    // would make the tree a cycle of references.
    bool closesCycle(const Node* child, const char* operation) const;
    // True (and logged) for a child that already has a parent, would close a
    // cycle or is a clipping node's stencil: every child operation that takes
    // a new child asks this first.
    bool refusesChild(const Node* child, const char* operation) const;
    // For a node that keeps another one alive outside its child lists (a list
    // view's item model): the cycle test then walks through that hold as
    // through a stencil's. Forgotten before the hold is let go.
    void noteHolding(const Node* held) const;
    void forgetHolding(const Node* held) const;
    // Whether this node's lists hold `child` (its children; subclasses add
    // their own lists).
    virtual bool holdsChild(const Node* child) const { return _children.contains(const_cast<Node*>(child)); }

    // Calls `call` once with each node that `list` held when the walk began
    // and still holds when the walk reaches it, in the order they were listed
    // (see the walk rule above): a node a handler sorted behind the walk is
    // called all the same, a node it took out is not, nor a node added
    // meanwhile. The walk holds every listed node until it ends: a handler may
    // drop a later node's last reference, and a new node could then take its
    // memory (and its place in the list).
    template <typename Call>
    static void forEachListed(Vector<Node*>& list, Call call) {
        if (list.empty()) return;
        const Vector<Node*> listed = list;
        size_t expectedAt = 0;
        for (Node* node : listed) {
            if (stillListed(list, node, expectedAt)) call(node);
        }
    }
    // Whether `list` holds `node`, looked for at `expectedAt` first (where the
    // walk expects it when no handler changed the list) and then everywhere;
    // `expectedAt` moves past it when it is found.
    static bool stillListed(const Vector<Node*>& list, const Node* node, size_t& expectedAt);

    // Whether a child added now enters at once: this node runs, or its enter
    // walk is under way.
    bool entersAddedChildren() const { return _running || _entering; }

    // A node's running state follows where it stands once the handlers have
    // run: every node whose parent runs (or is entering) runs, every other
    // node (the roots the director enters aside) does not, and a node hears
    // enter once each time it joins a running tree and exit once each time it
    // leaves one. A handler may move a node while that node is entering or
    // leaving; the node is then never entered or exited from inside its own
    // call (its enter event would come after its exit, or its exit walk would
    // leave children of a node that runs again). The change waits until the
    // call returns, and the caller then settles the node where it stands.
    //
    // enterChild, exitChild and leaveChild (the exit transition, then exit,
    // as a removal sends them) call a child's event and then settle it; every
    // walk and child operation of the engine goes through them. The caller
    // holds the child for the call.
    static void enterChild(Node* child);
    static void exitChild(Node* child);
    static void leaveChild(Node* child);
    // The events a walk (or a holder such as a clipping node with its stencil)
    // sends a node it holds, each only in its turn: enter to a node that does
    // not run, exit and the exit transition to one that runs, the finished
    // transition once per join, clean-up once per operation. A node whose
    // removal is under way hears nothing from walks (the removal sends its
    // events), nor is a node entered from inside its own enter or exit (its
    // caller settles it). enterHeld and exitHeld return whether they called.
    static bool enterHeld(Node* node);
    static bool exitHeld(Node* node);
    // Every exit follows the start of the node's exit transition, whoever
    // calls it (the director's end, a transition, a stencil swap, a walk that
    // reaches a child added after its parent's start): onExit sends the start
    // first when it has not come since the enter. False when the start's
    // handlers made the node leave meanwhile: its exit is past.
    bool startExitTransitionFirst();
    static void startExitOf(Node* node);
    static void finishTransitionOf(Node* node);
    static void cleanHeld(Node* node);
    // One operation's clean-up: every clean-up walk and removal opens one, and
    // those a handler starts inside it belong to it. A node hears cleanup at
    // most once in an operation, whichever walks and removals reach it.
    class CleanupRound {
    public:
        CleanupRound();
        ~CleanupRound();
        CleanupRound(const CleanupRound&) = delete;
        CleanupRound& operator=(const CleanupRound&) = delete;
    };
    // Enters or exits `node` until its running state matches where it stands
    // (handlers of either may move it again), and tells it of its parent's
    // finished transition when it missed it. Nothing while the node's own
    // enter or exit is under way: its caller settles it after.
    static void settleRunning(Node* node);
    // Whether a node that stands in a running tree runs: it has a parent that
    // runs or is entering, and is not being taken out of it.
    bool standsInRunningTree() const { return _parent != nullptr && !_detaching && _parent->entersAddedChildren(); }
    // Whether an enter walk of this node goes on to its next child: the node
    // still stands in a running tree, or is the root the walk began with.
    // Once a handler took it out, the children it has not reached stay out.
    bool keepsEntering(bool enteredAsRoot) const { return _parent ? standsInRunningTree() : enteredAsRoot; }
    // Whether the finished-transition walk tells `child`: it runs and has not
    // heard it since it joined (a handler that moved it under a node whose
    // transition had finished already told it, and one that took it out of
    // the tree made it leave).
    static bool awaitsFinishedTransition(const Node* child) {
        return child->_running && !child->_isTransitionFinished;
    }

    // The one place a subclass keeps its records of its children in step with
    // its lists: called once for each child that leaves one of this node's
    // lists (`list`: the ordinary children, or a subclass's own list such as
    // ProtectedNode's protected children), whichever removal took it out.
    // The child has had its exit and clean-up events, is out of the list and
    // has no parent link; the removal still holds it. A child added during a
    // removal never reaches here for that removal. Engine bookkeeping only:
    // the hook runs no script handler.
    virtual void childLeft(Node* /*child*/, const Vector<Node*>& /*list*/) {}

    ~Node() override;

    // The director the node was made under while it is the director in use;
    // null once it is gone. The end of the game purges the director, and the
    // nodes a script still holds go after it (when the script state closes):
    // their destructors and finalizers must not reach it.
    Director* director() const;

    // A node's own part of cleanup: the script event, then its actions and
    // timers stop; cleanup then walks the children.
    void cleanupOwnWork();

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    virtual void updateColor() {}

    // Appends a child without tagging, naming, parenting or entering it.
    void insertChild(Node* child, int z);
    // The flags this node draws and visits its children with.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    // Whether the camera visiting now draws this node.
    bool isVisitableByVisitingCamera() const;

    // A colour or opacity channel scaled by another (both 0 to 255), truncated.
    static uint8_t scaleChannel(uint8_t value, uint8_t by);
    // The child sort key of another node: local Z order, then order of arrival.
    static int64_t sortKeyOf(const Node* node) { return node->_sortKey; }
    // Whether `a` and `b` differ by less than the float epsilon in every component.
    static bool nearlyEqual(const Vec2& a, const Vec2& b);

    // The frame walk reads a still node's first 64-byte line and its
    // model-view matrix alone (the node is 64-byte aligned). The first line
    // holds, after the type and Ref's fields: the walk's flags packed in one
    // byte, the camera mask, the Z order (read by the parent to find the
    // children drawn before it), the director and the child list's bounds.
    bool _visible : 1 = true;
    mutable bool _transformUpdated : 1 = true;
    mutable bool _transformDirty : 1 = true;
    mutable bool _inverseDirty : 1 = true;
    bool _contentSizeDirty : 1 = true;
    bool _usingNormalizedPosition : 1 = false;
    bool _normalizedPositionDirty : 1 = false;
    bool _reorderChildDirty : 1 = false;
    unsigned short _cameraMask = 1;
    int32_t _localZOrder = 0;
    // The director the node was made under; read through director(), which
    // tells whether it still lives.
    Director* _director = nullptr;
    Vector<Node*> _children;

    // Second line: the rest of the tree links and the fields a layout pass
    // reads for every child (position, anchor, size, whether the node runs).
    Node* _parent = nullptr;
    // [0] the additional matrix; [1] the node's own matrix without it.
    Mat4* _additionalTransform = nullptr;
    int64_t _sortKey = 0;
    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    bool _running = false;
    bool _ignoreAnchorPointForPosition = false;
    bool _isTransitionFinished = false;
    // Set while a parent takes this node out of its list, events included.
    bool _detaching = false;
    // Set while onEnter walks the children: a child added then enters at once.
    bool _entering = false;
    // Set while the node's own enter or exit runs: settling it waits for the end.
    bool _inLifeCycleCall = false;
    // Set while a clipping node holds this one as its stencil, and enters and
    // exits it along with itself: it then becomes no child, nor another
    // clipping node's stencil.
    bool _heldAsStencil = false;
    // Counts the node's enters (wrapping): an event walk sees whether a
    // handler made the node join again under it.
    uint8_t _joins = 0;

    // Third and fourth lines: the model-view matrix (copied onto the director's
    // stack at every visit) and the node's own matrix, read only when it moved.
    Mat4 _modelViewTransform;
    mutable Mat4 _transform;

    // Fifth line: what the node's own matrix is rebuilt from (and the two
    // rotations its quaternion is made from), read only when the node moved.
    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    float _rotationZ_X = 0.0f;
    float _rotationZ_Y = 0.0f;
    Quaternion _rotationQuat;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    float _positionZ = 0.0f;
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    Vec2 _anchorPointInPoints;

    Vec2 _normalizedPosition;
    mutable Mat4 _inverse;
    float _globalZOrder = 0.0f;
    int _tag = INVALID_TAG;
    std::string _name;
    size_t _nameHash = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    GLProgramState* _glProgramState = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionRunner* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    int _updateScriptHandler = 0;
    int _scriptType = 0;
    ComponentContainer* _componentContainer = nullptr;
    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor{255, 255, 255};
    Color3B _realColor{255, 255, 255};
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    bool _pointedAtByActions = false;
    // Set when the node hears its exit transition start, until it enters
    // again: it hears that event once before its exit, however many walks
    // and removals reach it meanwhile (kept off the lines the frame walk
    // reads).
    bool _exitStarted = false;
    // The holder walk that looked at this node last (node_holders::reachesUp).
    mutable uint64_t _holderWalk = 0;
    // The clean-up round that cleaned the node last (CleanupRound); 0 once it
    // joins a parent again.
    uint32_t _cleanupRound = 0;
    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;
    std::function<void()> _onEnterTransitionDidFinishCallback;
    std::function<void()> _onExitTransitionDidStartCallback;

    void lastReferenceGone() override;

private:
    friend bool node_holders::reachesUp(const Node* from, const Node* target);
    // Marks and unmarks its stencil (_heldAsStencil).
    friend class ClippingNode;

    void tellActionsTheNodeIsGone();

    // Sets the parent link as the child operations do, unchecked.
    void linkParent(Node* parent);
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void markTransform() const;
    void rebuildRotationQuat();
    bool enumerateSegment(const std::string& pattern, const std::function<bool(Node*)>& callback) const;
    bool enumerateRecursive(const Node* node, const std::string& pattern,
                            const std::function<bool(Node*)>& callback) const;
    void sendScriptEvent(int action);
    // Asks for the lines of `node`'s children a visit reads first; their own
    // matrices too when `rebuild`.
    static void prefetchChildren(const Node* node, bool rebuild);
};

// Whether a point in GL window coordinates (origin bottom left), seen through
// the camera, falls inside `rect` of a node's own space, edges included.
// `worldToLocal` is the node's world-to-node matrix; `hitPoint`, when given,
// receives the local point where the camera's ray meets the node's plane.
// False without a camera, for an empty rectangle and for a ray parallel to it.
bool isScreenPointInRect(const Vec2& pt, const Camera* camera, const Mat4& worldToLocal, const Rect& rect,
                         Vec3* hitPoint);
// The same for `rect` of `node`'s own space. A node whose transform has no
// inverse (a scale of 0 on an axis, as at a card flip's midpoint) shows as a
// line or not at all, and is hit nowhere: its world-to-node matrix would be
// its node-to-world matrix handed back unchanged.
bool isScreenPointInRect(const Vec2& pt, const Camera* camera, const Node& node, const Rect& rect, Vec3* hitPoint);

}  // namespace stage2d
