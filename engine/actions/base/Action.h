#pragma once

#include "foundation/base/Ref.h"
#include "foundation/memory/PoolAllocated.h"

#include <string>

namespace stage2d {

class Node;

// An action changes one node, its target, over time. The action manager
// calls startWithTarget once, then step once per frame with the frame's delta
// (already scaled by the scheduler), and when isDone turns true it calls stop
// and drops the action. Composite actions drive their children the same way,
// through update instead of step.
//
// Ownership: actions are reference counted and never retain their targets;
// the manager keeps a target alive while the target has actions. clone and
// reverse give new autoreleased actions in the created state (targets null,
// progress at the start), or null where the class has none.
//
// Concrete actions have public default constructors because scripts make them
// with new and initialise them later (or never): an action in that state runs
// empty and ends at once instead of reaching children, points or targets it
// does not have.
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
    virtual void stop() { _target = nullptr; }
    // Clears both targets, and those of the actions inside a composite one:
    // the manager calls it when it lets go of the action, whose node may be
    // cleaned up or about to go. Until it is started again the action then
    // has no target and stepping it does nothing.
    virtual void forgetTargets();
    virtual void step(float dt) { (void)dt; }
    // Progress of a finite action: 0 at its start, 1 at its end.
    virtual void update(float time) { (void)time; }

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target) { _originalTarget = target; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }

protected:
    Action() = default;

    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;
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

// Wraps a freshly made action: gives it to the autorelease pool when init
// succeeded, deletes it otherwise. The creation functions' one shape.
template <typename T>
T* autoreleasedOrNull(T* action, bool initialised) {
    if (!initialised) {
        delete static_cast<Ref*>(action);  // destructors of actions are not public
        return nullptr;
    }
    action->autorelease();
    return action;
}

}  // namespace stage2d
