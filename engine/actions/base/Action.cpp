#include "actions/base/Action.h"

#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "scene/node/Node.h"

namespace stage2d {

std::string Action::getDescription() const { return StringUtils::format("<Action | Tag = %d", _tag); }

Action::~Action() {
    for (Node* held : _held) {
        if (held != nullptr) held->release();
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
    if (!_running) return false;
    log("%s error: the action is running; stop it before giving it other actions", function);
    return true;
}

void Action::hold(Node* node) {
    // A start that refused the node did not keep it: nothing to hold.
    if (node == nullptr || (node != _target && node != _originalTarget)) return;
    if (node == _held[0] || node == _held[1]) return;
    dropStaleHolds();
    // The two fields point at two nodes at most, one of them this one: a
    // slot is free now.
    Node*& slot = _held[0] == nullptr ? _held[0] : _held[1];
    node->retain();
    slot = node;
}

void Action::dropStaleHoldsSlow() {
    for (Node*& held : _held) {
        if (held != nullptr && held != _target && held != _originalTarget) {
            held->autorelease();
            held = nullptr;
        }
    }
}

}  // namespace stage2d
