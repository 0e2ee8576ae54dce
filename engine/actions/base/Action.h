#pragma once

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Ref.h"
#include "foundation/memory/PoolAllocated.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stage2d {

class Node;

// An action changes one node, its target, over time. The action manager
// calls startWithTarget once, then step once per frame with the frame's delta
// (already scaled by the scheduler), and when isDone turns true it calls stop
// and drops the action. Composite actions drive their children the same way,
// through update instead of step.
//
// Ownership: actions are reference counted and never retain their targets;
// the manager keeps a target alive while the target has actions, and a node
// whose last reference goes while an action still points at it (a script's
// action, a composite's child started on a node it has since left) is
// forgotten by that action: both target fields drop it. clone and
// reverse give new autoreleased actions in the created state (targets null,
// progress at the start), or null where the class has none.
//
// Concrete actions have public default constructors because scripts make them
// with new and initialise them later (or never): an action in that state runs
// empty and ends at once instead of reaching children, points or targets it
// does not have.
//
// Runs: a start begins one; stop, forgetTargets and the manager letting go of
// the action (endRun) end it. Code that calls out of an action while it runs
// (a composite updating a child, a call-function step running a script)
// compares the run before and after the call (or asks whether it still
// runs): when it changed, what was called stopped, restarted or let go of the
// action, and the stale pass ends there, so a stopped action takes no further
// step. A running composite
// refuses new children (its init functions log and return false), so the
// children a pass is driving stay the ones it started; a stopped one lets go
// of the children it replaces through the autorelease pool, so nothing a pass
// is still inside goes before the pass returns.
//
// Targets given by scripts: a node that a script hands to startWithTarget,
// setTarget or setOriginalTarget (the *FromScript functions) has no other
// holder on the action's behalf (the manager holds only the node the action
// was run on), so the action holds it for as long as one of its target fields
// points at it, and a node a script freed is never stepped.
//
// Actions come from the size-class pool: the actions made one after the other
// (a composite and its children, then the next node's) lie one after the other
// in memory, so the manager's frame pass reads them as a stream.
//
// Main thread only.
class Action : public Ref, public Clonable, public PoolAllocated {
public:
    static constexpr int INVALID_TAG = -1;

    // "<Action | Tag = %d", without a closing bracket.
    virtual std::string getDescription() const;

    Action* clone() const override { return nullptr; }
    virtual Action* reverse() const { return nullptr; }
    virtual bool isDone() const { return true; }
    // Sets both targets; calling it again restarts the action.
    virtual void startWithTarget(Node* target);
    // Clears the running target; the original target stays.
    virtual void stop();
    // Clears both targets, and those of the actions inside a composite one:
    // the manager calls it when it lets go of the action, whose node may be
    // cleaned up or about to go. Until it is started again the action then
    // has no target and stepping it does nothing.
    virtual void forgetTargets();
    virtual void step(float dt) { (void)dt; }
    // Progress of a finite action: 0 at its start, 1 at its end.
    virtual void update(float time) { (void)time; }

    Node* getTarget() const { return _target; }
    void setTarget(Node* target);
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target);
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }

    // The script forms of the three target setters: the node is held while a
    // target field points at it.
    void startWithTargetFromScript(Node* target);
    void setTargetFromScript(Node* target);
    void setOriginalTargetFromScript(Node* target);

    // True from a start until the run ends.
    bool isRunning() const { return (_state & kRunning) != 0; }
    // Changes whenever a run begins or ends.
    unsigned int currentRun() const { return _state / kRunStep; }
    // Ends the run, and those of the actions inside a composite, but keeps
    // the targets: the manager lets go of an action while it steps, and the
    // rest of that step may still read its target.
    virtual void endRun() { closeRun(); }
    // Appends the actions this one steps (a composite's children).
    virtual void appendChildren(std::vector<Action*>& children) const { (void)children; }
    // Whether `action` is this one or inside it, at any depth.
    bool holds(const Action* action) const;
    // Whether this action, or one inside it at any depth, runs: on a node, or
    // inside a composite that runs.
    bool runsAtAnyDepth() const;

protected:
    Action() = default;
    ~Action() override;

    // Ends the run of this action alone (endRun also reaches its children).
    void closeRun() { _state = (_state + kRunStep) & ~kRunning; }
    // For the init functions and inner-action setters of composites: true
    // (with a log line naming `function`) when the action runs, so its
    // children must stay, or when `child` is this action or holds it (a
    // composite inside itself steps, stops and copies itself without end).
    // A child taken is marked as one: only an action that was ever given to
    // a composite can be inside another, so the search runs for those alone.
    bool refusesNewChildren(const char* function, Action* child = nullptr);

    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;

private:
    // _state packs the running flag, whether the action holds nodes (kept
    // outside the action: few ever do), whether it was ever given to a
    // composite and a run counter in the bits above:
    // 4 bytes, which cost the finite-time actions nothing (their duration
    // fills the padding after them).
    static constexpr unsigned int kRunning = 1u;
    static constexpr unsigned int kHolds = 2u;
    static constexpr unsigned int kGivenToComposite = 4u;
    static constexpr unsigned int kRunStep = 8u;

    void beginRun() { _state = (_state + kRunStep) | kRunning; }
    // Every write of the two target fields goes through here: it keeps the
    // list of the actions that point at each node.
    void pointAt(Node* target, Node* originalTarget);
    static void forgetGoneNode(Node* node);
    // Where this action stands in the list of the actions pointing at a node
    // its fields point at: the target's place, or the original target's when
    // that is another node. A node may have a great many actions pointing at
    // it (every step of a long sequence keeps it as its original target), so
    // leaving its list must not search it.
    uint32_t& slotFor(const Node* node) { return node == _target ? _targetSlot : _originalSlot; }
    void hold(Node* node);
    // Lets go of held nodes no target field points at any more; the release
    // waits for the autorelease pool, so no node goes inside an action's code.
    void dropStaleHolds() {
        if ((_state & kHolds) != 0) dropStaleHoldsSlow();
    }
    void dropStaleHoldsSlow();

    unsigned int _state = 0;
    uint32_t _targetSlot = 0;
    uint32_t _originalSlot = 0;
};

// An action with a length in seconds.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

// Holds one reference on a Ref-derived object and gives it up on reset or
// destruction; the composite actions keep their children in these.
template <typename T>
class Retained {
public:
    Retained() = default;
    explicit Retained(T* object) { reset(object); }
    ~Retained() { reset(nullptr); }
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;

    void reset(T* object) {
        if (object == _object) return;
        if (object) object->retain();
        if (_object) _object->release();
        _object = object;
    }
    // As reset, but the old object is let go through the autorelease pool:
    // a composite that a script stopped and gave new children from inside its
    // own step is still running the old ones until that step returns.
    void replace(T* object) {
        if (object == _object) return;
        if (object) object->retain();
        if (_object) _object->autorelease();
        _object = object;
    }
    // Gives up the held object without releasing it: the caller owns that
    // reference now.
    T* detach() {
        T* object = _object;
        _object = nullptr;
        return object;
    }
    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};

}  // namespace stage2d
