#pragma once

#include <new>
#include <utility>

#include "foundation/base/AutoreleasedOrNull.h"

namespace stage2d::transition_internal {

// The create functions of the transitions: make, init with the arguments,
// autorelease; null when the init refuses.
template <typename Transition, typename... Args>
Transition* makeTransition(Args&&... args) {
    auto* transition = new (std::nothrow) Transition();
    return autoreleasedOrNull(transition, transition && transition->initWithDuration(std::forward<Args>(args)...));
}

}  // namespace stage2d::transition_internal
