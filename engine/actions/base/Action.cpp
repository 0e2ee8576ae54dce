#include "actions/base/Action.h"

#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "scene/node/Node.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace stage2d {

std::string Action::getDescription() const { return StringUtils::format("<Action | Tag = %d", _tag); }

namespace {

// The nodes actions hold for scripts, by action (at most two each: one per
// target field). Main thread only, like the actions. Never destroyed: an
// action released while the program exits may still look itself up.
using HeldNodes = std::array<Node*, 2>;
std::unordered_map<const Action*, HeldNodes>& heldNodes() {
    static auto* held = new std::unordered_map<const Action*, HeldNodes>();
    return *held;
}

// The actions whose target fields point at each node, for the nodes any
// action points at. Main thread only, like the actions; never destroyed, for
// the same reason.
std::unordered_map<const Node*, std::vector<Action*>>& pointersTo() {
    static auto* pointers = new std::unordered_map<const Node*, std::vector<Action*>>();
    return *pointers;
}

}  // namespace

void Action::pointAt(Node* target, Node* originalTarget) {
    Node* const oldTarget = _target;
    Node* const oldOriginal = _originalTarget;
    const uint32_t oldTargetSlot = _targetSlot;
    const uint32_t oldOriginalSlot = _originalSlot;
    const auto oldSlotOf = [&](const Node* node) { return node == oldTarget ? oldTargetSlot : oldOriginalSlot; };
    _target = target;
    _originalTarget = originalTarget;
    // A node listed before and after keeps its place in its list; only the
    // field that records the place may change.
    if (target != nullptr && (target == oldTarget || target == oldOriginal)) _targetSlot = oldSlotOf(target);
    if (originalTarget != nullptr && originalTarget != target &&
        (originalTarget == oldTarget || originalTarget == oldOriginal))
        _originalSlot = oldSlotOf(originalTarget);
    // Each node once per action, however many of its fields point at it.
    const std::array<Node*, 2> gone{oldTarget, oldOriginal == oldTarget ? nullptr : oldOriginal};
    for (Node* node : gone) {
        if (node == nullptr || node == target || node == originalTarget) continue;
        const auto found = pointersTo().find(node);
        if (found == pointersTo().end()) continue;
        std::vector<Action*>& actions = found->second;
        const uint32_t at = oldSlotOf(node);
        if (at < actions.size() && actions[at] == this) {
            // The last one takes this action's place, and learns where it stands now.
            Action* const moved = actions.back();
            actions[at] = moved;
            actions.pop_back();
            if (moved != this) moved->slotFor(node) = at;
        }
        if (actions.empty()) pointersTo().erase(found);
    }
    const std::array<Node*, 2> added{target, originalTarget == target ? nullptr : originalTarget};
    for (Node* node : added) {
        if (node == nullptr || node == oldTarget || node == oldOriginal) continue;
        static const bool hookInstalled = (Node::setActionTargetGoneHook(&Action::forgetGoneNode), true);
        (void)hookInstalled;
        std::vector<Action*>& actions = pointersTo()[node];
        slotFor(node) = static_cast<uint32_t>(actions.size());
        actions.push_back(this);
        node->setPointedAtByActions(true);
    }
}

void Action::forgetGoneNode(Node* node) {
    const auto found = pointersTo().find(node);
    if (found == pointersTo().end()) return;
    const std::vector<Action*> actions = std::move(found->second);
    pointersTo().erase(found);
    for (Action* action : actions) {
        // An action running on the node is done with it: its run ends, so a
        // composite stepping it starts nothing more in this pass.
        if (action->_target == node) {
            action->_target = nullptr;
            action->closeRun();
        }
        if (action->_originalTarget == node) action->_originalTarget = nullptr;
    }
}

Action::~Action() {
    pointAt(nullptr, nullptr);
    if ((_state & kHolds) == 0) return;
    const auto found = heldNodes().find(this);
    if (found == heldNodes().end()) return;
    const HeldNodes nodes = found->second;
    heldNodes().erase(found);
    for (Node* node : nodes) {
        if (node != nullptr) node->release();
    }
}

void Action::forgetTargets() {
    pointAt(nullptr, nullptr);
    closeRun();
    dropStaleHolds();
}

void Action::startWithTarget(Node* target) {
    pointAt(target, target);
    beginRun();
    dropStaleHolds();
}

void Action::stop() {
    pointAt(nullptr, _originalTarget);
    closeRun();
    dropStaleHolds();
}

void Action::setTarget(Node* target) {
    pointAt(target, _originalTarget);
    dropStaleHolds();
}

void Action::setOriginalTarget(Node* target) {
    pointAt(_target, target);
    dropStaleHolds();
}

void Action::startWithTargetFromScript(Node* target) {
    startWithTarget(target);
    hold(target);
}

void Action::setTargetFromScript(Node* target) {
    setTarget(target);
    hold(target);
}

void Action::setOriginalTargetFromScript(Node* target) {
    setOriginalTarget(target);
    hold(target);
}

bool Action::refusesNewChildren(const char* function, Action* child) {
    if (isRunning()) {
        log("%s error: the action is running; stop it before giving it other actions", function);
        return true;
    }
    if (child == nullptr) return false;
    if (child == this || ((_state & kGivenToComposite) != 0 && child->holds(this))) {
        log("%s error: the action given holds this one; a composite cannot be inside itself", function);
        return true;
    }
    child->_state |= kGivenToComposite;
    return false;
}

namespace {
// Calls `visit` on `root` and every action inside it until one returns true;
// whether one did. No recursion (a chain may be long) and each action once
// (children may be shared).
template <typename Root, typename Visit>
bool anyInside(Root* root, Visit visit) {
    if (visit(root)) return true;
    std::vector<Action*> pending;
    root->appendChildren(pending);
    if (pending.empty()) return false;  // most actions: nothing to remember
    std::unordered_set<const Action*> seen{root};
    while (!pending.empty()) {
        Action* next = pending.back();
        pending.pop_back();
        if (next == nullptr || !seen.insert(next).second) continue;
        if (visit(next)) return true;
        next->appendChildren(pending);
    }
    return false;
}
}  // namespace

bool Action::holds(const Action* action) const {
    return anyInside(this, [action](const Action* inside) { return inside == action; });
}

bool Action::runsAtAnyDepth() const {
    return anyInside(this, [](const Action* inside) { return inside->isRunning(); });
}

void Action::hold(Node* node) {
    // A start that refused the node did not keep it: nothing to hold.
    if (node == nullptr || (node != _target && node != _originalTarget)) return;
    dropStaleHolds();
    HeldNodes& held = heldNodes()[this];
    if (held[0] == node || held[1] == node) return;
    // The two fields point at two nodes at most, one of them this one: a
    // slot is free now.
    Node*& slot = held[0] == nullptr ? held[0] : held[1];
    node->retain();
    slot = node;
    _state |= kHolds;
}

void Action::dropStaleHoldsSlow() {
    const auto found = heldNodes().find(this);
    if (found == heldNodes().end()) {
        _state &= ~kHolds;
        return;
    }
    HeldNodes& held = found->second;
    for (Node*& node : held) {
        if (node != nullptr && node != _target && node != _originalTarget) {
            node->autorelease();
            node = nullptr;
        }
    }
    if (held[0] == nullptr && held[1] == nullptr) {
        heldNodes().erase(found);
        _state &= ~kHolds;
    }
}

}  // namespace stage2d
