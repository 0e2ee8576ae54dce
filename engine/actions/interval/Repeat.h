#pragma once

#include "actions/instant/ActionInstant.h"
#include "actions/interval/ActionInterval.h"

namespace stage2d {

// Runs its inner action a number of times. The inner action is restarted at
// each repetition boundary; a frame that crosses boundaries finishes each of
// them (update(1), stop, start) before showing the progress in the current one.
// Repetitions of an action that takes no time (an instant one, or one of no
// duration) all fall into one update: more than kMaxRepetitionsAtOnce of them
// (a negative count from a script arrives as a count near 2^32) are refused
// with a log line, by initWithAction and by setInnerAction. An action that
// takes time may be repeated any number of times: each update runs only the
// repetitions its time reaches. Whatever the count, the nesting, the speed
// or a duration changed later, one update runs no more repetitions than the
// budget the whole tree shares (RepetitionBudget); the rest wait for later
// updates, and the repeat is not done until it has run them.
class Repeat : public ActionInterval {
public:
    static constexpr unsigned int kMaxRepetitionsAtOnce = 1u << 16;

    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_innerAction.get());
    }
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    bool initWithAction(FiniteTimeAction* action, unsigned int times);

    FiniteTimeAction* getInnerAction() const { return _innerAction.get(); }
    // Neither the duration nor the instant flag follows the new action.
    // Refused (with a log line) while the repeat runs.
    void setInnerAction(FiniteTimeAction* action);

    bool isDone() const override { return _total == _times; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void forgetTargets() override;
    void endRun() override;
    void update(float p) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;

    Repeat() = default;

protected:
    // True (with a log line) when `times` repetitions of `action` would all
    // run in one update and are more than kMaxRepetitionsAtOnce.
    static bool refusesCount(const char* function, const FiniteTimeAction* action, unsigned int times);
    // One repetition's share of the progress: the inner duration over the whole.
    float repetitionShare() const;

    unsigned int _times = 0;
    unsigned int _total = 0;
    float _nextDeadline = 0.0f;
    bool _innerIsInstant = false;
    // The repetition under way left work of its inner action waiting.
    bool _innerWaits = false;
    Retained<FiniteTimeAction> _innerAction;
};

// Steps its inner action for ever, carrying the time that overran the end of
// one cycle into the next. Its stop leaves the inner action as it is.
class RepeatForever : public ActionInterval {
public:
    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_innerAction.get());
    }
    static RepeatForever* create(ActionInterval* action);
    bool initWithAction(ActionInterval* action);

    ActionInterval* getInnerAction() const { return _innerAction.get(); }
    // Refused (with a log line) while the repeat runs.
    void setInnerAction(ActionInterval* action);

    // Never, once it has an action to repeat; one made by new without an
    // action is done at once.
    bool isDone() const override { return !_innerAction; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void forgetTargets() override;
    void endRun() override;
    // The base stop only: the inner action keeps its target, but the pass
    // stepping it ends.
    void stop() override;
    void update(float time) override { (void)time; }
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;

    RepeatForever() = default;

protected:
    // Restarts the inner action that just finished, carrying its overrun.
    void beginNextCycle(ActionInterval* inner);

    Retained<ActionInterval> _innerAction;
};

}  // namespace stage2d
