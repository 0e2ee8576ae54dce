#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/base/Vector.h"

#include <initializer_list>

namespace stage2d {

// Runs two actions at the same time; longer lists pair their halves. The
// shorter child is padded with a delay after it, so both see the same
// progress and end together.
class Spawn : public ActionInterval {
public:
    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_one.get());
        children.push_back(_two.get());
    }
    // The same list rules as Sequence::create.
    template <typename... More>
    static Spawn* create(FiniteTimeAction* first, More... more) {
        return createFromList(first, {static_cast<FiniteTimeAction*>(more)...});
    }
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);
    static Spawn* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    static Spawn* createFromList(FiniteTimeAction* first, std::initializer_list<FiniteTimeAction*> more);

    bool init(const Vector<FiniteTimeAction*>& actions);
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    void startWithTarget(Node* target) override;
    void stop() override;
    void forgetTargets() override;
    void endRun() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;

    Spawn() = default;

protected:
    Retained<FiniteTimeAction> _one;
    Retained<FiniteTimeAction> _two;
    // The progress at which the second child left work waiting (see update).
    float _secondWaitsAt = 0.0f;
};

}  // namespace stage2d
