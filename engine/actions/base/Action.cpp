#include "actions/base/Action.h"

#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "scene/node/Node.h"

#include <array>
#include <unordered_map>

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

}  // namespace

Action::~Action() {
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
    _originalTarget = nullptr;
    _target = nullptr;
    closeRun();
    dropStaleHolds();
}

void Action::startWithTarget(Node* target) {
    _originalTarget = target;
    _target = target;
    beginRun();
    dropStaleHolds();
}

void Action::stop() {
    _target = nullptr;
    closeRun();
    dropStaleHolds();
}

void Action::setTarget(Node* target) {
    _target = target;
    dropStaleHolds();
}

void Action::setOriginalTarget(Node* target) {
    _originalTarget = target;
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

bool Action::refusesNewChildren(const char* function) const {
    if (!isRunning()) return false;
    log("%s error: the action is running; stop it before giving it other actions", function);
    return true;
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
