#include "actions/manager/ActionManager.h"

#include "actions/base/Action.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ccArray.h"
#include "scene/node/Node.h"

#include <uthash.h>

#include <cstdlib>

namespace stage2d {

// One per target with actions; zeroed at allocation, as uthash expects.
struct ActionTargetEntry {
    ccArray* actions;
    Node* target;
    int actionIndex;
    Action* currentAction;
    // The current action was removed during its own step and holds one extra
    // reference until the step returns.
    bool currentActionKept;
    bool paused;
    UT_hash_handle hh;
};

namespace {

// The entries' memory: a target entry cannot be reported as missing (addAction
// returns nothing), so running out of memory ends the process, as it does for
// the table itself.
ActionTargetEntry* allocateEntry() {
    auto* entry = static_cast<ActionTargetEntry*>(std::calloc(1, sizeof(ActionTargetEntry)));
    if (entry == nullptr) std::exit(-1);
    return entry;
}

ssize_t indexOfAction(const ccArray* actions, const Action* action) {
    for (ssize_t i = 0; i < actions->num; ++i) {
        if (actions->arr[i] == action) return i;
    }
    return CC_INVALID_INDEX;
}

Action* actionAt(const ActionTargetEntry* entry, ssize_t index) {
    return static_cast<Action*>(entry->actions->arr[index]);
}

// An action the manager lets go of keeps no pointer to a node that may be
// cleaned up or freed next; one meanwhile started on another node keeps that one.
void forgetTargetOf(Action* action, const Node* target) {
    if (action->getOriginalTarget() == target) action->forgetTargets();
}

// Every listed action but the one stepping now, which forgets after its step.
void forgetTargetsOfListed(const ActionTargetEntry* entry) {
    if (entry->actions == nullptr) return;
    for (ssize_t i = 0; i < entry->actions->num; ++i) {
        Action* action = actionAt(entry, i);
        if (action != entry->currentAction) forgetTargetOf(action, entry->target);
    }
}

}  // namespace

ActionManager::~ActionManager() { removeAllActions(); }

ActionTargetEntry* ActionManager::findEntry(const Node* target) const {
    ActionTargetEntry* entry = nullptr;
    HASH_FIND_PTR(_targets, &target, entry);
    return entry;
}

void ActionManager::deleteEntry(ActionTargetEntry* entry) {
    // Releases every action still listed; none is stopped.
    forgetTargetsOfListed(entry);
    ccArrayFree(entry->actions);
    HASH_DEL(_targets, entry);
    Node* target = entry->target;
    std::free(entry);
    target->release();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (action == nullptr || target == nullptr) return;
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr) {
        entry = allocateEntry();
        entry->paused = paused;
        target->retain();
        entry->target = target;
        HASH_ADD_PTR(_targets, target, entry);
    }
    if (entry->actions == nullptr) {
        entry->actions = ccArrayNew(4);
        if (entry->actions == nullptr) std::exit(-1);
    } else if (entry->actions->num == entry->actions->max) {
        ccArrayDoubleCapacity(entry->actions);
    }
    ccArrayAppendObject(entry->actions, action);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    for (ActionTargetEntry* entry = _targets; entry != nullptr;) {
        auto* next = static_cast<ActionTargetEntry*>(entry->hh.next);
        removeAllActionsFromTarget(entry->target);
        entry = next;
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (target == nullptr) return;
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr) return;
    if (entry->currentAction != nullptr && !entry->currentActionKept &&
        ccArrayContainsObject(entry->actions, entry->currentAction)) {
        entry->currentAction->retain();
        entry->currentActionKept = true;
    }
    forgetTargetsOfListed(entry);
    ccArrayRemoveAllObjects(entry->actions);
    if (_currentEntry == entry) {
        _currentEntryEmptied = true;
    } else {
        deleteEntry(entry);
    }
}

void ActionManager::removeActionAtIndex(ssize_t index, ActionTargetEntry* entry) {
    Action* action = actionAt(entry, index);
    if (action == entry->currentAction) {
        if (!entry->currentActionKept) {
            action->retain();
            entry->currentActionKept = true;
        }
    } else {
        forgetTargetOf(action, entry->target);
    }
    ccArrayRemoveObjectAtIndex(entry->actions, index, true);
    // Keeps the pass of update on the action that followed the removed one.
    if (entry->actionIndex >= index) entry->actionIndex--;
    if (entry->actions->num == 0) {
        if (_currentEntry == entry) {
            _currentEntryEmptied = true;
        } else {
            deleteEntry(entry);
        }
    }
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) return;
    ActionTargetEntry* entry = findEntry(action->getOriginalTarget());
    if (entry == nullptr) return;
    const ssize_t index = indexOfAction(entry->actions, action);
    if (index != CC_INVALID_INDEX) removeActionAtIndex(index, entry);
}

template <typename Match>
void ActionManager::removeMatching(Node* target, bool firstOnly, Match matches) {
    if (target == nullptr) return;
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr) return;
    for (ssize_t i = 0; entry->actions != nullptr && i < entry->actions->num;) {
        Action* action = actionAt(entry, i);
        if (matches(action) && action->getOriginalTarget() == target) {
            // The entry may be deleted by the removal of its last action.
            const bool last = entry->actions->num == 1 && _currentEntry != entry;
            removeActionAtIndex(i, entry);
            if (firstOnly || last) return;
        } else {
            ++i;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    removeMatching(target, true, [tag](const Action* a) { return a->getTag() == tag; });
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    removeMatching(target, false, [tag](const Action* a) { return a->getTag() == tag; });
}

void ActionManager::removeActionsByFlags(unsigned int flags, Node* target) {
    if (flags == 0) return;
    removeMatching(target, false, [flags](const Action* a) { return (a->getFlags() & flags) != 0; });
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr || entry->actions == nullptr) return nullptr;
    for (ssize_t i = 0; i < entry->actions->num; ++i) {
        Action* action = actionAt(entry, i);
        if (action->getTag() == tag) return action;
    }
    return nullptr;
}

ssize_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    ActionTargetEntry* entry = findEntry(target);
    return entry != nullptr && entry->actions != nullptr ? entry->actions->num : 0;
}

ssize_t ActionManager::getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) {
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr || entry->actions == nullptr) return 0;
    ssize_t count = 0;
    for (ssize_t i = 0; i < entry->actions->num; ++i) {
        if (actionAt(entry, i)->getTag() == tag) ++count;
    }
    return count;
}

ssize_t ActionManager::getNumberOfRunningActions() const {
    ssize_t count = 0;
    for (ActionTargetEntry* entry = _targets; entry != nullptr;
         entry = static_cast<ActionTargetEntry*>(entry->hh.next)) {
        if (entry->actions != nullptr) count += entry->actions->num;
    }
    return count;
}

void ActionManager::pauseTarget(Node* target) {
    if (ActionTargetEntry* entry = findEntry(target)) entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (ActionTargetEntry* entry = findEntry(target)) entry->paused = false;
}

std::vector<Node*> ActionManager::pauseAllRunningActions() {
    std::vector<Node*> paused;
    for (ActionTargetEntry* entry = _targets; entry != nullptr;
         entry = static_cast<ActionTargetEntry*>(entry->hh.next)) {
        if (!entry->paused) {
            entry->paused = true;
            paused.push_back(entry->target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const std::vector<Node*>& targets) {
    for (Node* target : targets) resumeTarget(target);
}

void ActionManager::update(float dt) {
    // A step may make the director let go of this manager.
    ScopedRetain keep(this);
    for (ActionTargetEntry* entry = _targets; entry != nullptr;) {
        _currentEntry = entry;
        _currentEntryEmptied = false;
        if (!entry->paused) {
            // The length is read again each time: steps may add or remove actions.
            for (entry->actionIndex = 0; entry->actionIndex < entry->actions->num; ++entry->actionIndex) {
                entry->currentAction = actionAt(entry, entry->actionIndex);
                if (entry->currentAction == nullptr) continue;
                entry->currentActionKept = false;
                entry->currentAction->step(dt);
                if (entry->currentActionKept) {
                    // Removed during its own step; it forgets its target now,
                    // unless the step listed it again.
                    if (!ccArrayContainsObject(entry->actions, entry->currentAction)) {
                        forgetTargetOf(entry->currentAction, entry->target);
                    }
                    entry->currentAction->release();
                } else if (entry->currentAction->isDone()) {
                    entry->currentAction->stop();
                    Action* done = entry->currentAction;
                    entry->currentAction = nullptr;
                    removeAction(done);
                }
                entry->currentAction = nullptr;
            }
        }
        auto* next = static_cast<ActionTargetEntry*>(entry->hh.next);
        if (_currentEntryEmptied && entry->actions->num == 0) {
            deleteEntry(entry);
        } else if (entry->target->getReferenceCount() == 1) {
            // Only the manager still holds the target: it goes, with its actions.
            deleteEntry(entry);
        }
        entry = next;
    }
    _currentEntry = nullptr;
}

void installActionManagerFactory() {
    setActionRunnerFactory([]() -> ActionRunner* { return new ActionManager(); });
}

}  // namespace stage2d
