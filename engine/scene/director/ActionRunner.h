#pragma once

#include "foundation/base/Ref.h"

#include <sys/types.h>

#include <functional>
#include <vector>

namespace stage2d {

class Action;
class Node;

// What nodes and the director need of the action manager, which lives in the
// actions library above the scene graph. The actions library implements it;
// the director makes its instance through the factory installed from above
// (setActionRunnerFactory). Without a factory the director has no runner and
// nodes' action calls do nothing. Actions are opaque here: the scene graph
// never looks inside one. Engine thread only.
class ActionRunner : public Ref {
public:
    ~ActionRunner() override = default;

    virtual void addAction(Action* action, Node* target, bool paused) = 0;
    virtual void removeAllActions() = 0;
    virtual void removeAllActionsFromTarget(Node* target) = 0;
    virtual void removeAction(Action* action) = 0;
    // Removes `action` only when it runs on `target`: a node stops its own
    // actions, never one that runs on another node.
    virtual void removeActionFromTarget(Action* action, Node* target) = 0;
    virtual void removeActionByTag(int tag, Node* target) = 0;
    virtual void removeAllActionsByTag(int tag, Node* target) = 0;
    virtual void removeActionsByFlags(unsigned int flags, Node* target) = 0;
    virtual Action* getActionByTag(int tag, const Node* target) const = 0;
    virtual ssize_t getNumberOfRunningActionsInTarget(const Node* target) const = 0;
    virtual ssize_t getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) = 0;
    virtual void pauseTarget(Node* target) = 0;
    virtual void resumeTarget(Node* target) = 0;
    // Pauses every target that has running actions and returns them.
    virtual std::vector<Node*> pauseAllRunningActions() = 0;
    virtual void resumeTargets(const std::vector<Node*>& targets) = 0;
    // One step of every running action; the director schedules it per frame.
    virtual void update(float dt) = 0;
};

// Makes a new runner with a reference count of 1 (the caller owns it), or null.
using ActionRunnerFactory = std::function<ActionRunner*()>;

// Installed by the start-up (or a test) before the director is made; an empty
// function uninstalls. Main thread only.
void setActionRunnerFactory(ActionRunnerFactory factory);
const ActionRunnerFactory& getActionRunnerFactory();

}  // namespace stage2d
