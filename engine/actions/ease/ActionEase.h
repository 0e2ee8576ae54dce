#pragma once

#include "actions/interval/ActionInterval.h"

namespace stage2d {

// Wraps one interval action and runs it on reshaped time: each update hands
// the inner action curve(t) instead of t (values outside [0, 1] from the
// overshooting curves are passed on as they are). The wrapper takes the inner
// action's duration at initialisation, starts and stops it with itself and
// never steps it. Reversing an ease reverses its inner action and picks the
// matching curve; a null inner reverse gives null.
class ActionEase : public ActionInterval {
public:
    void appendChildren(std::vector<Action*>& children) const override {
        children.push_back(_inner.get());
    }
    // False when action is null, or is this ease or wraps it through other
    // eases: an ease around itself would recurse without end when it runs,
    // reverses or clones, and would hold itself alive.
    bool initWithAction(ActionInterval* action);
    virtual ActionInterval* getInnerAction() { return _inner.get(); }

    void startWithTarget(Node* target) override;
    void stop() override;
    void forgetTargets() override;
    void endRun() override;
    // Passes t unchanged; the curve classes override it.
    void update(float t) override;
    ActionEase* clone() const override { return nullptr; }
    ActionEase* reverse() const override { return nullptr; }

protected:
    ActionEase() = default;

    Retained<ActionInterval> _inner;
};

// An ease with a rate (the exponent of EaseIn, EaseOut, EaseInOut).
class EaseRateAction : public ActionEase {
public:
    static EaseRateAction* create(ActionInterval* action, float rate);
    bool initWithAction(ActionInterval* action, float rate);
    void setRate(float rate) { _rate = rate; }
    float getRate() const { return _rate; }

protected:
    EaseRateAction() = default;

    float _rate = 0.0f;
};

// An ease with the period of the elastic curves.
class EaseElastic : public ActionEase {
public:
    bool initWithAction(ActionInterval* action, float period = 0.3f);
    void setPeriod(float period) { _period = period; }
    float getPeriod() const { return _period; }

protected:
    EaseElastic() = default;

    float _period = 0.3f;
};

// Named by the script class registry only; nothing derives from it.
class EaseBounce : public ActionEase {
protected:
    EaseBounce() = default;
};

// Eases along a cubic Bezier of four control values (0, 0, 1, 1 until set).
class EaseBezierAction : public ActionEase {
public:
    static EaseBezierAction* create(ActionInterval* action);
    virtual void setBezierParamer(float p0, float p1, float p2, float p3);

    void update(float t) override;
    EaseBezierAction* clone() const override;
    EaseBezierAction* reverse() const override;

    EaseBezierAction() = default;

protected:
    float _p0 = 0.0f;
    float _p1 = 0.0f;
    float _p2 = 1.0f;
    float _p3 = 1.0f;
};

// The curve classes differ only in their curve and their reverse class.
#define STAGE2D_DECLARE_EASE(Name, Base, ...)                    \
    class Name : public Base {                                   \
    public:                                                      \
        static Name* create(ActionInterval* action __VA_ARGS__); \
        void update(float t) override;                           \
        Name* clone() const override;                            \
        Base* reverse() const override;                          \
                                                                 \
        Name() = default;                                        \
                                                                 \
    protected:                                                   \
    };

STAGE2D_DECLARE_EASE(EaseExponentialIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseExponentialOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseExponentialInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseSineIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseSineOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseSineInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseBounceIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseBounceOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseBounceInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseBackIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseBackOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseBackInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuadraticActionIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuadraticActionOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuadraticActionInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuarticActionIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuarticActionOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuarticActionInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuinticActionIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuinticActionOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseQuinticActionInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseCircleActionIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseCircleActionOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseCircleActionInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseCubicActionIn, ActionEase)
STAGE2D_DECLARE_EASE(EaseCubicActionOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseCubicActionInOut, ActionEase)
STAGE2D_DECLARE_EASE(EaseIn, EaseRateAction, , float rate)
STAGE2D_DECLARE_EASE(EaseOut, EaseRateAction, , float rate)
STAGE2D_DECLARE_EASE(EaseInOut, EaseRateAction, , float rate)
STAGE2D_DECLARE_EASE(EaseElasticIn, EaseElastic, , float period = 0.3f)
STAGE2D_DECLARE_EASE(EaseElasticOut, EaseElastic, , float period = 0.3f)
STAGE2D_DECLARE_EASE(EaseElasticInOut, EaseElastic, , float period = 0.3f)

#undef STAGE2D_DECLARE_EASE

}  // namespace stage2d
