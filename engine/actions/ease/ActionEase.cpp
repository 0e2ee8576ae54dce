/*
 * Runs an inner interval action on time reshaped by a curve. The base class holds the inner action
 * and forwards start, stop and the other life cycle calls to it, while the derived classes replace
 * update to choose the curve. The two macros generate the members that differ only by curve,
 * reverse class and parameter. An ease has to be initialised before it is started; without an
 * inner action, update does nothing and clone and reverse give null.
 */
#include "actions/ease/ActionEase.h"

#include "actions/easing/EasingCurves.h"
#include "foundation/base/Log.h"

namespace stage2d {

using namespace easing;

// The steps run from check to change: the action is tested, its duration taken over, and the inner
// action replaced last. A failure at either earlier step therefore leaves the previous inner
// action in place.
bool ActionEase::initWithAction(ActionInterval* action) {
    if (action == nullptr || refusesNewChildren("ActionEase::initWithAction", action)) return false;
    // The duration is read once, here. A later change to the inner action's duration does not
    // reach the ease, which goes on handing out t over its own length.
    if (!initWithDuration(action->getDuration())) return false;
    _inner.replace(action);
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    // The check precedes the base call, so a refused start leaves the ease itself unstarted as
    // well.
    if (target == nullptr || !_inner) {
        log("ActionEase::startWithTarget error: target or _inner is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    // The base call has to come first, because the inner action is given the _target member and
    // not the parameter.
    _inner->startWithTarget(_target);
}

void ActionEase::stop() {
    // The inner action stops before the ease, the reverse of the order at start; forgetTargets and
    // endRun keep to the same order. The null test covers an ease made by new and never
    // initialised.
    if (_inner) _inner->stop();
    ActionInterval::stop();
}

void ActionEase::forgetTargets() {
    if (_inner) _inner->forgetTargets();
    ActionInterval::forgetTargets();
}

void ActionEase::endRun() {
    if (_inner) _inner->endRun();
    ActionInterval::endRun();
}

// The derived curve classes replace this method as a whole and do not call it, which is why each
// of them repeats the test for an inner action.
void ActionEase::update(float t) {
    if (_inner) updateChild(_inner.get(), t);
}

// An object made here holds a rate but has no curve: it inherits the update that passes t on
// unchanged, and the clone and reverse that return null. EaseIn, EaseOut and EaseInOut hide this
// factory with their own.
EaseRateAction* EaseRateAction::create(ActionInterval* action, float rate) {
    auto* ease = new EaseRateAction();
    return autoreleasedOrNull(ease, ease->initWithAction(action, rate));
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate) {
    // The qualified name is needed, since this overload hides the base method. The rate is stored
    // after the base has accepted the action, so a failed call keeps the old rate.
    if (!ActionEase::initWithAction(action)) return false;
    _rate = rate;
    return true;
}

// The period has a default in the declaration, so a call with just an action also lands here and
// sets the period to 0.3, even after setPeriod(0.5).
bool EaseElastic::initWithAction(ActionInterval* action, float period) {
    if (!ActionEase::initWithAction(action)) return false;
    _period = period;
    return true;
}

EaseBezierAction* EaseBezierAction::create(ActionInterval* action) {
    auto* ease = new EaseBezierAction();
    return autoreleasedOrNull(ease, ease->initWithAction(action));
}

// The values are stored without any check or reordering, and the next update uses them. The inner
// action is not touched until then.
void EaseBezierAction::setBezierParamer(float p0, float p1, float p2, float p3) {
    _p0 = p0;
    _p1 = p1;
    _p2 = p2;
    _p3 = p3;
}

void EaseBezierAction::update(float t) {
    // The curve is evaluated afresh from the four stored values at each update, so they may be
    // changed while the ease runs.
    if (_inner) updateChild(_inner.get(), curveCubicBezier(_p0, _p1, _p2, _p3, t));
}

EaseBezierAction* EaseBezierAction::clone() const {
    if (!_inner) return nullptr;
    // The factory takes no control values, so the copy starts with the defaults and receives the
    // real ones in a second step. That step is guarded because the factory may give null.
    EaseBezierAction* copy = create(_inner->clone());
    if (copy) copy->setBezierParamer(_p0, _p1, _p2, _p3);
    return copy;
}

EaseBezierAction* EaseBezierAction::reverse() const {
    if (!_inner) return nullptr;
    EaseBezierAction* reversed = create(_inner->reverse());
    if (reversed) reversed->setBezierParamer(_p3, _p2, _p1, _p0);
    return reversed;
}

// The plain curve classes: curve(t) to the inner action, and the reverse
// class around the inner reverse.
#define STAGE2D_DEFINE_EASE(Name, curve, Reverse)                                    \
    Name* Name::create(ActionInterval* action) {                                     \
        auto* ease = new Name();                                                     \
        return autoreleasedOrNull(ease, ease->initWithAction(action));               \
    }                                                                                \
    void Name::update(float t) {                                                     \
        if (_inner) updateChild(_inner.get(), curve(t));                             \
    }                                                                                \
    Name* Name::clone() const { return _inner ? create(_inner->clone()) : nullptr; } \
    ActionEase* Name::reverse() const { return _inner ? Reverse::create(_inner->reverse()) : nullptr; }

// The arguments of a row are the class, its curve and the class that reverse builds. The row for
// EaseSineIn hands curveSineIn(t) to the inner action and reverses to an EaseSineOut around the
// inner reverse. In the exponential, sine, bounce and back families In and Out name each other;
// the InOut classes and the remaining families name themselves. The third argument affects reverse
// alone. A class declared in the header needs one row here, or its members stay undefined at link
// time.
STAGE2D_DEFINE_EASE(EaseExponentialIn, curveExpoIn, EaseExponentialOut)
STAGE2D_DEFINE_EASE(EaseExponentialOut, curveExpoOut, EaseExponentialIn)
STAGE2D_DEFINE_EASE(EaseExponentialInOut, curveExpoInOut, EaseExponentialInOut)
STAGE2D_DEFINE_EASE(EaseSineIn, curveSineIn, EaseSineOut)
STAGE2D_DEFINE_EASE(EaseSineOut, curveSineOut, EaseSineIn)
STAGE2D_DEFINE_EASE(EaseSineInOut, curveSineInOut, EaseSineInOut)
STAGE2D_DEFINE_EASE(EaseBounceIn, curveBounceIn, EaseBounceOut)
STAGE2D_DEFINE_EASE(EaseBounceOut, curveBounceOut, EaseBounceIn)
STAGE2D_DEFINE_EASE(EaseBounceInOut, curveBounceInOut, EaseBounceInOut)
STAGE2D_DEFINE_EASE(EaseBackIn, curveBackIn, EaseBackOut)
STAGE2D_DEFINE_EASE(EaseBackOut, curveBackOut, EaseBackIn)
STAGE2D_DEFINE_EASE(EaseBackInOut, curveBackInOut, EaseBackInOut)
STAGE2D_DEFINE_EASE(EaseQuadraticActionIn, curveQuadIn, EaseQuadraticActionIn)
STAGE2D_DEFINE_EASE(EaseQuadraticActionOut, curveQuadOut, EaseQuadraticActionOut)
STAGE2D_DEFINE_EASE(EaseQuadraticActionInOut, curveQuadInOut, EaseQuadraticActionInOut)
STAGE2D_DEFINE_EASE(EaseQuarticActionIn, curveQuartIn, EaseQuarticActionIn)
STAGE2D_DEFINE_EASE(EaseQuarticActionOut, curveQuartOut, EaseQuarticActionOut)
STAGE2D_DEFINE_EASE(EaseQuarticActionInOut, curveQuartInOut, EaseQuarticActionInOut)
STAGE2D_DEFINE_EASE(EaseQuinticActionIn, curveQuintIn, EaseQuinticActionIn)
STAGE2D_DEFINE_EASE(EaseQuinticActionOut, curveQuintOut, EaseQuinticActionOut)
STAGE2D_DEFINE_EASE(EaseQuinticActionInOut, curveQuintInOut, EaseQuinticActionInOut)
STAGE2D_DEFINE_EASE(EaseCircleActionIn, curveCircIn, EaseCircleActionIn)
STAGE2D_DEFINE_EASE(EaseCircleActionOut, curveCircOut, EaseCircleActionOut)
STAGE2D_DEFINE_EASE(EaseCircleActionInOut, curveCircInOut, EaseCircleActionInOut)
STAGE2D_DEFINE_EASE(EaseCubicActionIn, curveCubicIn, EaseCubicActionIn)
STAGE2D_DEFINE_EASE(EaseCubicActionOut, curveCubicOut, EaseCubicActionOut)
STAGE2D_DEFINE_EASE(EaseCubicActionInOut, curveCubicInOut, EaseCubicActionInOut)

#undef STAGE2D_DEFINE_EASE

// The rate classes reverse to themselves with the inverse rate; the elastic
// ones swap in and out and keep the period.
#define STAGE2D_DEFINE_PARAMETER_EASE(Name, Base, parameter, curve, Reverse, reverseParameter)     \
    Name* Name::create(ActionInterval* action, float parameter) {                                  \
        auto* ease = new Name();                                                                   \
        return autoreleasedOrNull(ease, ease->initWithAction(action, parameter));                  \
    }                                                                                              \
    void Name::update(float t) {                                                                   \
        if (_inner) updateChild(_inner.get(), curve(t, _##parameter));                             \
    }                                                                                              \
    Name* Name::clone() const { return _inner ? create(_inner->clone(), _##parameter) : nullptr; } \
    Base* Name::reverse() const { return _inner ? Reverse::create(_inner->reverse(), reverseParameter) : nullptr; }

STAGE2D_DEFINE_PARAMETER_EASE(EaseIn, EaseRateAction, rate, curveRateIn, EaseIn, 1.0f / _rate)
STAGE2D_DEFINE_PARAMETER_EASE(EaseOut, EaseRateAction, rate, curveRateOut, EaseOut, 1.0f / _rate)
STAGE2D_DEFINE_PARAMETER_EASE(EaseInOut, EaseRateAction, rate, curveRateInOut, EaseInOut, 1.0f / _rate)
STAGE2D_DEFINE_PARAMETER_EASE(EaseElasticIn, EaseElastic, period, curveElasticIn, EaseElasticOut, _period)
STAGE2D_DEFINE_PARAMETER_EASE(EaseElasticOut, EaseElastic, period, curveElasticOut, EaseElasticIn, _period)
STAGE2D_DEFINE_PARAMETER_EASE(EaseElasticInOut, EaseElastic, period, curveElasticInOut, EaseElasticInOut, _period)

#undef STAGE2D_DEFINE_PARAMETER_EASE

}  // namespace stage2d
