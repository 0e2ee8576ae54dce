#include "actions/interval/Sequence.h"

#include "actions/internal/RepetitionBudget.h"
#include "actions/internal/SequenceTree.h"
#include "actions/interval/LeftNestedPairs.h"
#include "foundation/base/Log.h"

#include <cmath>
#include <limits>
#include <vector>

namespace stage2d {

Sequence::Sequence() = default;

Sequence::~Sequence() { SequenceTree::releaseChildren(*this); }

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    auto* sequence = new Sequence();
    return autoreleasedOrNull(sequence, sequence->initWithTwoActions(one, two));
}

Sequence* Sequence::createFromList(FiniteTimeAction* first, std::initializer_list<FiniteTimeAction*> more) {
    return left_nested::fromList<Sequence>(first, more);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions) {
    auto* sequence = new Sequence();
    return autoreleasedOrNull(sequence, sequence->init(actions));
}

bool Sequence::init(const Vector<FiniteTimeAction*>& actions) {
    if (refusesNewChildren("Sequence::init")) return false;
    return left_nested::initFromVector(*this, actions);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    if (one == nullptr || two == nullptr) {
        log("Sequence::initWithTwoActions error: action is nullptr!!");
        return false;
    }
    if (refusesNewChildren("Sequence::initWithTwoActions", one) ||
        refusesNewChildren("Sequence::initWithTwoActions", two)) {
        return false;
    }
    initWithDuration(one->getDuration() + two->getDuration());
    _actions[0].replace(one);
    _actions[1].replace(two);
    _treeStale = true;
    return true;
}

void Sequence::startWithTarget(Node* target) {
    if (target == nullptr) {
        log("Sequence::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_actions[0] || !_actions[1]) {
        log("Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!");
        return;
    }
    _split = splitAtStart();
    ActionInterval::startWithTarget(target);
    _last = -1;
    _treeStale = true;
}

float Sequence::splitAtStart() const {
    if (!(_duration > kEpsilon) || !_actions[0] || !_actions[1]) return _split;
    // The double quotient of two floats rounds to the float quotient.
    return static_cast<float>(firstShare());
}

double Sequence::firstShare() const {
    const float first = _actions[0]->getDuration();
    if (!(first > kEpsilon)) return 0.0;
    if (std::isfinite(_duration)) return static_cast<double>(first) / static_cast<double>(_duration);
    // The sum overflowed, or a child never ends. The progress of a sequence
    // that never ends stays at 0, so the shares keep the children in order:
    // a share of 0 for a finite first child (first / infinity) ran it to its
    // end at once and began the second, and a NaN share (infinity / infinity)
    // began the second child at once.
    if (std::isinf(first)) return 1.0;  // the first child never ends: the second never begins
    const float second = _actions[1]->getDuration();
    if (std::isfinite(second)) return static_cast<double>(first) / (static_cast<double>(first) + second);
    // A finite first child before one that never ends takes the least share
    // there is: it begins, and its end waits for ever too.
    return std::numeric_limits<float>::min();
}

void Sequence::stop() { SequenceTree::stopChain(*this); }

void Sequence::forgetTargets() { SequenceTree::forgetTargets(*this); }

void Sequence::endRun() { SequenceTree::endRuns(*this); }

void Sequence::update(float t) {
    // A sequence made by new and never initialised has no children to run.
    if (!_actions[0] || !_actions[1] || _target == nullptr) return;
    const RepetitionBudget::Update sharedBudget;
    if (_updating) {
        updateNested(t);
        return;
    }
    if (!_tree) _tree = std::make_unique<SequenceTree>();
    if (_treeStale) {
        _tree->build(*this);
        _treeStale = false;
    }
    _updating = true;
    _tree->update(t);
    _updating = false;
}

void Sequence::updateNested(float t) {
    // A child's script updates this sequence again from inside its update:
    // the tree stays with the pass under way, and this one lays out a tree
    // of its own. Neither then knows where the other left the children, so
    // the next update lays the tree out again.
    SequenceTree tree;
    tree.build(*this);
    tree.update(t);
    _treeStale = true;
}

// A chain nests to the left: copy and reverse walk down its first children
// instead of recursing once per level, and make the same calls in the same order.
Sequence* Sequence::clone() const {
    if (!_actions[0] || !_actions[1]) return nullptr;
    const std::vector<const Sequence*> spine = SequenceTree::leftSpine(*this);
    FiniteTimeAction* copy = spine.back()->_actions[0]->clone();
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) copy = create(copy, (*it)->_actions[1]->clone(), nullptr);
    return static_cast<Sequence*>(copy);
}

Sequence* Sequence::reverse() const {
    if (!_actions[0] || !_actions[1]) return nullptr;
    const std::vector<const Sequence*> spine = SequenceTree::leftSpine(*this);
    // A recursive reverse takes every second child from the outside in, then
    // the innermost first child.
    std::vector<FiniteTimeAction*> seconds;
    seconds.reserve(spine.size());
    for (const Sequence* level : spine) seconds.push_back(level->_actions[1]->reverse());
    FiniteTimeAction* reversed = spine.back()->_actions[0]->reverse();
    for (std::size_t i = spine.size(); i-- > 0;) reversed = createWithTwoActions(seconds[i], reversed);
    return static_cast<Sequence*>(reversed);
}

}  // namespace stage2d
