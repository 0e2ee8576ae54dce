#pragma once

#include <new>
#include <utility>

namespace stage2d::transition_internal {

// The create functions of the transitions: make, init with the arguments,
// autorelease; null when the init refuses.
template <typename Transition, typename... Args>
Transition* makeTransition(Args&&... args) {
    auto* transition = new (std::nothrow) Transition();
    if (transition && transition->initWithDuration(std::forward<Args>(args)...)) {
        transition->autorelease();
        return transition;
    }
    delete transition;
    return nullptr;
}

}  // namespace stage2d::transition_internal
