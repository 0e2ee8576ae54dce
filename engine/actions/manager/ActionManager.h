#pragma once

#include "scene/director/ActionRunner.h"

#include <sys/types.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace stage2d {

struct ActionTargetEntry;

// Holds every running action, grouped by target node, and advances them once
// per frame (the director schedules update before any other per-frame
// callback). Targets are visited in the order their entries were made (a
// target's first action); a target whose entry goes and comes back moves to
// the end.
//
// Ownership: the manager retains each target while it has an entry and each
// action while it is listed. Removing an action releases it without calling
// its stop; only update stops actions, and only those that report done. An
// action removed while it steps (by itself or by a neighbour) lives until its
// step returns. A target that only the manager still holds is dropped at the
// end of its turn, with its actions. An action the manager lets go of (removed,
// done, or dropped with its target) forgets its targets (Action::forgetTargets),
// after its step when it is stepping: a script that kept it finds no target
// and steps nothing, instead of a node that may be gone.
//
// An action runs on one node at a time: added while the manager lists it
// (under the node it was run on, or one a script moved it to), it is refused
// with a log line, as it would step twice a frame and, once done, leave only
// one of its lists. Stopped or done, it may run again, on any node.
//
// Re-entrant calls from inside an action's step are the normal case, but for
// update itself: a pass started inside a pass is refused with a log line. An
// action the manager lets go of while it steps ends its run at once
// (Action::endRun), so a composite starts no further child. A frame's pass
// allocates nothing.
//
// The entries sit in one array in their visiting order, each holding its first
// actions itself, so the pass reads them as a stream whatever the number of
// targets; a map from target to position serves the calls that name a target.
// A deleted entry leaves a gap that is closed once gaps make up a quarter of
// the array, and only when no call out of the manager (a step, a release) is
// under way, so positions never move under a caller.
//
// Main thread only.
class ActionManager : public ActionRunner {
public:
    ActionManager();
    ~ActionManager() override;

    void addAction(Action* action, Node* target, bool paused) override;
    void removeAllActions() override;
    void removeAllActionsFromTarget(Node* target) override;
    void removeAction(Action* action) override;
    void removeActionFromTarget(Action* action, Node* target) override;
    void removeActionByTag(int tag, Node* target) override;
    void removeAllActionsByTag(int tag, Node* target) override;
    void removeActionsByFlags(unsigned int flags, Node* target) override;
    Action* getActionByTag(int tag, const Node* target) const override;
    ssize_t getNumberOfRunningActionsInTarget(const Node* target) const override;
    ssize_t getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) override;
    ssize_t getNumberOfRunningActions() const;
    void pauseTarget(Node* target) override;
    void resumeTarget(Node* target) override;
    std::vector<Node*> pauseAllRunningActions() override;
    void resumeTargets(const std::vector<Node*>& targets) override;
    void update(float dt) override;

    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

private:
    static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

    std::size_t findEntry(const Node* target) const;
    // Whether the action is listed under either of its targets.
    bool lists(const Action* action) const;
    void removeActionAtIndex(int index, std::size_t entry);
    void deleteEntry(std::size_t entry);
    // Every listed action but the one stepping now, which forgets after its step.
    void forgetTargetsOfListed(std::size_t entry);
    // Removes the target's actions that `matches` accepts, in list order;
    // with `firstOnly` the scan ends after the first removal.
    template <typename Match>
    void removeMatching(Node* target, bool firstOnly, Match matches);
    // Closes the gaps deleted entries left, when they are many and nothing
    // outside holds a position.
    void closeGaps();

    std::vector<ActionTargetEntry> _entries;
    std::unordered_map<const Node*, std::size_t> _positions;
    std::size_t _gaps = 0;
    std::size_t _currentEntry = kNoEntry;
    bool _currentEntryEmptied = false;
    // Calls out of the manager under way (steps, releases): while there are
    // any, entries keep their positions.
    int _callsOut = 0;
    bool _updating = false;
};

// Makes every director created from now on run an ActionManager: the start-up
// (or a test) calls this before the director exists.
void installActionManagerFactory();

}  // namespace stage2d
