#include "actions/manager/ActionManager.h"

#include "actions/base/Action.h"
#include "actions/manager/internal/ActionTargetEntry.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/node/Node.h"

namespace stage2d {

namespace {

// Whether `action`, listed under `target`, acts on it: started on it, or
// moved there by a script (setTarget or setOriginalTarget). One meanwhile
// started on another node through the manager acts on that one.
bool actsOn(const Action* action, const Node* target) {
    return action->getOriginalTarget() == target || action->getTarget() == target;
}

// An action the manager lets go of keeps no pointer to a node that may be
// cleaned up or freed next, and its run ends.
void forgetTargetOf(Action* action, const Node* target) {
    if (actsOn(action, target)) action->forgetTargets();
}

// The same for the action stepping now: its run ends at once (a composite
// starts no further child), its targets after its step.
void endRunOf(Action* action, const Node* target) {
    if (actsOn(action, target)) action->endRun();
}

// Counts a call out of the manager for as long as it lives.
class CallOut {
public:
    explicit CallOut(int& calls) : _calls(calls) { ++_calls; }
    ~CallOut() { --_calls; }
    CallOut(const CallOut&) = delete;
    CallOut& operator=(const CallOut&) = delete;

private:
    int& _calls;
};

}  // namespace

ActionManager::ActionManager() = default;

void ActionManager::forgetTargetsOfListed(std::size_t index) {
    CallOut out(_callsOut);
    // The entry is read again for each action: what an action runs may move it.
    for (int i = 0; i < _entries[index].actions.size(); ++i) {
        const ActionTargetEntry& entry = _entries[index];
        Action* action = entry.actions[i];
        if (action != entry.currentAction) {
            forgetTargetOf(action, entry.target);
        } else {
            endRunOf(action, entry.target);
        }
    }
}

ActionManager::~ActionManager() { removeAllActions(); }

std::size_t ActionManager::findEntry(const Node* target) const {
    if (target == nullptr) return kNoEntry;
    const auto found = _positions.find(target);
    return found == _positions.end() ? kNoEntry : found->second;
}

void ActionManager::deleteEntry(std::size_t index) {
    // Releases every listed action, last first; none is stopped. The entry is
    // gone before anything is released, so what the releases run finds no
    // half-deleted entry.
    ActionList actions;
    Node* target = nullptr;
    forgetTargetsOfListed(index);
    {
        ActionTargetEntry& entry = _entries[index];
        actions = std::move(entry.actions);
        target = entry.target;
        entry = ActionTargetEntry();
        _positions.erase(target);
        ++_gaps;
    }
    CallOut out(_callsOut);
    while (actions.size() > 0) actions.takeLast()->release();
    target->release();
}

void ActionManager::closeGaps() {
    if (_callsOut != 0 || _currentEntry != kNoEntry || _gaps * 4 <= _entries.size()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].target == nullptr) continue;
        if (kept != i) {
            _entries[kept] = std::move(_entries[i]);
            _positions[_entries[kept].target] = kept;
        }
        ++kept;
    }
    _entries.resize(kept);
    _gaps = 0;
}

bool ActionManager::lists(const Action* action) const {
    const auto listedUnder = [this, action](const Node* target) {
        const std::size_t entry = findEntry(target);
        return entry != kNoEntry && _entries[entry].actions.indexOf(action) >= 0;
    };
    const Node* original = action->getOriginalTarget();
    return listedUnder(original) || (action->getTarget() != original && listedUnder(action->getTarget()));
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (action == nullptr || target == nullptr) return;
    // Listed here, running, or holding an action that runs (on a node, or
    // inside a composite that runs): stepped from two places, it would move
    // two nodes at once and never leave one of the lists.
    if (lists(action) || action->runsAtAnyDepth()) {
        log("ActionManager::addAction: the action, or one inside it, runs already; an action runs in one place at a "
            "time");
        return;
    }
    std::size_t index = findEntry(target);
    if (index == kNoEntry) {
        closeGaps();
        index = _entries.size();
        _entries.emplace_back();
        ActionTargetEntry& entry = _entries.back();
        entry.paused = paused;
        target->retain();
        entry.target = target;
        _positions.emplace(target, index);
    }
    _entries[index].actions.append(action);
    action->retain();
    CallOut out(_callsOut);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    // Entries made meanwhile (by what the releases run) go too.
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].target != nullptr) removeAllActionsFromTarget(_entries[i].target);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    const std::size_t index = findEntry(target);
    if (index == kNoEntry) return;
    {
        ActionTargetEntry& entry = _entries[index];
        if (entry.currentAction != nullptr && !entry.currentActionKept &&
            entry.actions.indexOf(entry.currentAction) >= 0) {
            entry.currentAction->retain();
            entry.currentActionKept = true;
        }
    }
    if (_currentEntry != index) {
        deleteEntry(index);
        return;
    }
    forgetTargetsOfListed(index);
    // The entry stepping now stays, emptied, until its turn ends. Its actions
    // go last first, each after the list is consistent again.
    _currentEntryEmptied = true;
    CallOut out(_callsOut);
    while (_entries[index].actions.size() > 0) _entries[index].actions.takeLast()->release();
}

void ActionManager::removeActionAtIndex(int index, std::size_t entryIndex) {
    ActionTargetEntry& entry = _entries[entryIndex];
    Action* action = entry.actions[index];
    if (action == entry.currentAction) {
        if (!entry.currentActionKept) {
            action->retain();
            entry.currentActionKept = true;
        }
        endRunOf(action, entry.target);
    } else {
        CallOut out(_callsOut);
        forgetTargetOf(action, entry.target);
    }
    _entries[entryIndex].actions.eraseAt(index);
    {
        // Released once the list is consistent again: the action's destructor
        // may look at it.
        CallOut out(_callsOut);
        action->release();
    }
    ActionTargetEntry& after = _entries[entryIndex];
    if (after.target == nullptr) return;  // deleted by what the release ran
    // Keeps the pass of update on the action that followed the removed one.
    if (after.actionIndex >= index) after.actionIndex--;
    if (after.actions.size() == 0) {
        if (_currentEntry == entryIndex) {
            _currentEntryEmptied = true;
        } else {
            deleteEntry(entryIndex);
        }
    }
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) return;
    const std::size_t entry = findEntry(action->getOriginalTarget());
    if (entry == kNoEntry) return;
    const int index = _entries[entry].actions.indexOf(action);
    if (index >= 0) removeActionAtIndex(index, entry);
}

void ActionManager::removeActionFromTarget(Action* action, Node* target) {
    if (action == nullptr) return;
    removeMatching(target, true, [action](const Action* listed) { return listed == action; });
}

template <typename Match>
void ActionManager::removeMatching(Node* target, bool firstOnly, Match matches) {
    if (target == nullptr) return;
    const std::size_t entry = findEntry(target);
    if (entry == kNoEntry) return;
    for (int i = 0; _entries[entry].target == target && i < _entries[entry].actions.size();) {
        Action* action = _entries[entry].actions[i];
        if (matches(action) && action->getOriginalTarget() == target) {
            removeActionAtIndex(i, entry);
            if (firstOnly) return;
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
    const std::size_t entry = findEntry(target);
    if (entry == kNoEntry) return nullptr;
    const ActionList& actions = _entries[entry].actions;
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->getTag() == tag) return actions[i];
    }
    return nullptr;
}

ssize_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const std::size_t entry = findEntry(target);
    return entry != kNoEntry ? _entries[entry].actions.size() : 0;
}

ssize_t ActionManager::getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) {
    const std::size_t entry = findEntry(target);
    if (entry == kNoEntry) return 0;
    const ActionList& actions = _entries[entry].actions;
    ssize_t count = 0;
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->getTag() == tag) ++count;
    }
    return count;
}

ssize_t ActionManager::getNumberOfRunningActions() const {
    ssize_t count = 0;
    for (const ActionTargetEntry& entry : _entries) count += entry.actions.size();
    return count;
}

void ActionManager::pauseTarget(Node* target) {
    const std::size_t entry = findEntry(target);
    if (entry != kNoEntry) _entries[entry].paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    const std::size_t entry = findEntry(target);
    if (entry != kNoEntry) _entries[entry].paused = false;
}

std::vector<Node*> ActionManager::pauseAllRunningActions() {
    std::vector<Node*> paused;
    for (ActionTargetEntry& entry : _entries) {
        if (entry.target != nullptr && !entry.paused) {
            entry.paused = true;
            paused.push_back(entry.target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const std::vector<Node*>& targets) {
    for (Node* target : targets) resumeTarget(target);
}

void ActionManager::update(float dt) {
    // A pass run from inside a step (a script calling update) would step the
    // actions of the pass under way again and delete entries and actions
    // that pass is still using: it is refused.
    if (NestedCallRefusal::refuses(_updating, "ActionManager::update")) return;
    // A step may make the director let go of this manager.
    ScopedRetain keep(this);
    NestedCallRefusal underWay(_updating);
    // The size is read again each time: entries made during the pass are
    // visited in it. Entries are reached by position only, as a step may move
    // the array.
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].target == nullptr) continue;
        _currentEntry = i;
        _currentEntryEmptied = false;
        if (!_entries[i].paused) {
            // The length is read again each time: steps may add or remove actions.
            for (_entries[i].actionIndex = 0; _entries[i].actionIndex < _entries[i].actions.size();
                 ++_entries[i].actionIndex) {
                ActionTargetEntry* entry = &_entries[i];
                Action* action = entry->actions[entry->actionIndex];
                entry->currentAction = action;
                if (action == nullptr) continue;
                entry->currentActionKept = false;
                {
                    CallOut out(_callsOut);
                    action->step(dt);
                }
                bool removed = _entries[i].currentActionKept;
                if (!removed && action->isDone()) {
                    {
                        CallOut out(_callsOut);
                        action->stop();
                    }
                    // What the stop ran may have removed it already.
                    removed = _entries[i].currentActionKept;
                    if (!removed) {
                        _entries[i].currentAction = nullptr;
                        removeAction(action);
                    }
                }
                if (removed) {
                    // Removed during its own step (or stop); it forgets its
                    // target now, unless what ran listed it again.
                    entry = &_entries[i];
                    CallOut out(_callsOut);
                    if (entry->actions.indexOf(action) < 0) forgetTargetOf(action, entry->target);
                    action->release();
                }
                _entries[i].currentAction = nullptr;
            }
        }
        ActionTargetEntry& entry = _entries[i];
        const bool emptied = _currentEntryEmptied && entry.actions.size() == 0;
        // Only the manager still holds the target: it goes, with its actions.
        if (emptied || entry.target->getReferenceCount() == 1) {
            // Entries made while this one is deleted are visited only when it
            // was not the last.
            bool last = true;
            for (std::size_t j = i + 1; j < _entries.size() && last; ++j) last = _entries[j].target == nullptr;
            _currentEntry = kNoEntry;
            deleteEntry(i);
            if (last) break;
        }
    }
    _currentEntry = kNoEntry;
    closeGaps();
}

void installActionManagerFactory() {
    setActionRunnerFactory([]() -> ActionRunner* { return new ActionManager(); });
}

}  // namespace stage2d
