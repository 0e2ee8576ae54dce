#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/base/Vector.h"

#include <initializer_list>

namespace stage2d::left_nested {

// A sequence holds exactly two actions and builds longer lists as left-nested
// pairs: (a, b, c) is Pair(Pair(a, b), c). `Pair` needs a static
// createWithTwoActions and a member initWithTwoActions. (A spawn pairs the
// halves of its list instead.)

// The list form: a null first action gives null; the first null after it ends
// the list; a lone action is paired with an ExtraAction.
template <class Pair>
Pair* fromList(FiniteTimeAction* first, std::initializer_list<FiniteTimeAction*> more) {
    if (first == nullptr) return nullptr;
    FiniteTimeAction* prev = first;
    bool paired = false;
    for (FiniteTimeAction* action : more) {
        if (action == nullptr) break;
        prev = Pair::createWithTwoActions(prev, action);
        paired = true;
    }
    if (!paired) prev = Pair::createWithTwoActions(prev, ExtraAction::create());
    return static_cast<Pair*>(prev);
}

// The vector form: `pair` itself becomes the outermost pair of the chain.
template <class Pair>
bool initFromVector(Pair& pair, const Vector<FiniteTimeAction*>& actions) {
    const auto count = static_cast<ssize_t>(actions.size());
    if (count == 0) return false;
    if (count == 1) return pair.initWithTwoActions(actions.at(0), ExtraAction::create());
    FiniteTimeAction* prev = actions.at(0);
    for (ssize_t i = 1; i < count - 1; ++i) prev = Pair::createWithTwoActions(prev, actions.at(i));
    return pair.initWithTwoActions(prev, actions.at(count - 1));
}

}  // namespace stage2d::left_nested
