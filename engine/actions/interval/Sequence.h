#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/base/Vector.h"

#include <initializer_list>
#include <memory>

namespace stage2d {

class SequenceTree;

// Runs two actions one after the other; longer chains nest to the left:
// (a, b, c) is Sequence(Sequence(a, b), c). The children are driven through
// update, started when they are reached and stopped when they are left, so
// an instant child runs exactly once and a skipped child still runs to its end.
// The outermost sequence steps, stops, copies and frees the whole chain without
// one native call per level (SequenceTree), so a chain of any length runs and a
// frame costs what changes in it, not the length of the chain.
class Sequence : public ActionInterval {
public:
    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_actions[0].get());
        children.push_back(_actions[1].get());
    }
    // create(a, b, ..., nullptr): a null first action gives null; the first
    // null after it ends the list; a lone action is paired with an ExtraAction.
    template <typename... More>
    static Sequence* create(FiniteTimeAction* first, More... more) {
        return createFromList(first, {static_cast<FiniteTimeAction*>(more)...});
    }
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    bool init(const Vector<FiniteTimeAction*>& actions);
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    void startWithTarget(Node* target) override;
    void stop() override;
    void forgetTargets() override;
    void endRun() override;
    void update(float t) override;
    Sequence* clone() const override;
    Sequence* reverse() const override;

    // Helpers shared with Spawn: the list forms that build a left-nested chain.
    static Sequence* createFromList(FiniteTimeAction* first, std::initializer_list<FiniteTimeAction*> more);

    Sequence();

protected:
    ~Sequence() override;

    // The split startWithTarget sets: the first child's share of the
    // duration, or 0 when that child is shorter than epsilon; a sequence of
    // duration epsilon keeps the split it had.
    float splitAtStart() const;
    // The first child's share of the progress (in double precision for the
    // tree, which multiplies one share a level), for a duration above epsilon.
    double firstShare() const;

    Retained<FiniteTimeAction> _actions[2];
    float _split = 0.0f;
    int _last = -1;

private:
    friend class SequenceTree;

    // An update from inside this sequence's own update (a child's script).
    void updateNested(float t);

    std::unique_ptr<SequenceTree> _tree;  // made by the first update of an outermost sequence
    bool _treeStale = true;               // set by every start: the tree is laid out again
    bool _updating = false;               // _tree is running a pass
};

}  // namespace stage2d
