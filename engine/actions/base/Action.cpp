#include "actions/base/Action.h"

#include "foundation/base/StringUtils.h"

namespace stage2d {

std::string Action::getDescription() const { return StringUtils::format("<Action | Tag = %d", _tag); }

void Action::forgetTargets() {
    _originalTarget = nullptr;
    _target = nullptr;
}

void Action::startWithTarget(Node* target) {
    _originalTarget = target;
    _target = target;
}

}  // namespace stage2d
