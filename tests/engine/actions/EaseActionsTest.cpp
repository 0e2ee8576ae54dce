/*
 * Runs each ease around a recording inner action and compares the progress that arrives there with
 * the matching curve function called directly. One table supplies the factory, the curve and the
 * type expected from a reverse, and two tests loop over it: one for forwarding, reversing and
 * cloning, the other for refusing to wrap itself. The remaining tests cover rates, periods, Bezier
 * control values, the end of an exponential ease, and null results. An ease passes progress on
 * only after startWithTarget, so the tests start it before calling update.
 */
#include "ActionTestSupport.h"
#include "actions/ease/ActionEase.h"
#include "actions/easing/EasingCurves.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <typeinfo>

namespace stage2d::test {
namespace {

using namespace easing;
using EaseActionsTest = ActionTest;

// An interval action that has no reverse.
class NoReverse : public ActionInterval {
public:
    // Only clone is overridden here, so reverse stays the one inherited from ActionInterval, which
    // the tests expect to give null.
    static NoReverse* create() {
        auto* action = new NoReverse();
        action->initWithDuration(1);
        action->autorelease();
        return action;
    }
    NoReverse* clone() const override { return create(); }
};

// The type is held by reference because std::type_info cannot be copied; the objects that typeid
// refers to last until the program ends, so the table can be returned by value.
struct EaseCase {
    const char* name;
    std::function<ActionEase*(ActionInterval*)> make;
    std::function<float(float)> curve;
    const std::type_info& reverseType;
};

// Factories and curves without extra parameters are named directly; the others are wrapped in
// lambdas that fix the same rate or period on both sides. Exponential, sine, bounce, back and
// elastic eases swap In and Out when reversed, while the polynomial, circle and rate eases keep
// their type. In the last row a period of 0 must behave as 0.45000002f. A new ease needs a row
// here to be covered by both loops.
std::vector<EaseCase> easeCases() {
    return {
        {"ExponentialIn", EaseExponentialIn::create, curveExpoIn, typeid(EaseExponentialOut)},
        {"ExponentialOut", EaseExponentialOut::create, curveExpoOut, typeid(EaseExponentialIn)},
        {"ExponentialInOut", EaseExponentialInOut::create, curveExpoInOut, typeid(EaseExponentialInOut)},
        {"SineIn", EaseSineIn::create, curveSineIn, typeid(EaseSineOut)},
        {"SineOut", EaseSineOut::create, curveSineOut, typeid(EaseSineIn)},
        {"SineInOut", EaseSineInOut::create, curveSineInOut, typeid(EaseSineInOut)},
        {"BounceIn", EaseBounceIn::create, curveBounceIn, typeid(EaseBounceOut)},
        {"BounceOut", EaseBounceOut::create, curveBounceOut, typeid(EaseBounceIn)},
        {"BounceInOut", EaseBounceInOut::create, curveBounceInOut, typeid(EaseBounceInOut)},
        {"BackIn", EaseBackIn::create, curveBackIn, typeid(EaseBackOut)},
        {"BackOut", EaseBackOut::create, curveBackOut, typeid(EaseBackIn)},
        {"BackInOut", EaseBackInOut::create, curveBackInOut, typeid(EaseBackInOut)},
        {"QuadIn", EaseQuadraticActionIn::create, curveQuadIn, typeid(EaseQuadraticActionIn)},
        {"QuadOut", EaseQuadraticActionOut::create, curveQuadOut, typeid(EaseQuadraticActionOut)},
        {"QuadInOut", EaseQuadraticActionInOut::create, curveQuadInOut, typeid(EaseQuadraticActionInOut)},
        {"QuartIn", EaseQuarticActionIn::create, curveQuartIn, typeid(EaseQuarticActionIn)},
        {"QuartOut", EaseQuarticActionOut::create, curveQuartOut, typeid(EaseQuarticActionOut)},
        {"QuartInOut", EaseQuarticActionInOut::create, curveQuartInOut, typeid(EaseQuarticActionInOut)},
        {"QuintIn", EaseQuinticActionIn::create, curveQuintIn, typeid(EaseQuinticActionIn)},
        {"QuintOut", EaseQuinticActionOut::create, curveQuintOut, typeid(EaseQuinticActionOut)},
        {"QuintInOut", EaseQuinticActionInOut::create, curveQuintInOut, typeid(EaseQuinticActionInOut)},
        {"CircIn", EaseCircleActionIn::create, curveCircIn, typeid(EaseCircleActionIn)},
        {"CircOut", EaseCircleActionOut::create, curveCircOut, typeid(EaseCircleActionOut)},
        {"CircInOut", EaseCircleActionInOut::create, curveCircInOut, typeid(EaseCircleActionInOut)},
        {"CubicIn", EaseCubicActionIn::create, curveCubicIn, typeid(EaseCubicActionIn)},
        {"CubicOut", EaseCubicActionOut::create, curveCubicOut, typeid(EaseCubicActionOut)},
        {"CubicInOut", EaseCubicActionInOut::create, curveCubicInOut, typeid(EaseCubicActionInOut)},
        {"In 2", [](ActionInterval* a) { return EaseIn::create(a, 2.0f); },
         [](float t) { return curveRateIn(t, 2.0f); }, typeid(EaseIn)},
        {"Out 3", [](ActionInterval* a) { return EaseOut::create(a, 3.0f); },
         [](float t) { return curveRateOut(t, 3.0f); }, typeid(EaseOut)},
        {"InOut 2", [](ActionInterval* a) { return EaseInOut::create(a, 2.0f); },
         [](float t) { return curveRateInOut(t, 2.0f); }, typeid(EaseInOut)},
        {"ElasticIn", [](ActionInterval* a) { return EaseElasticIn::create(a); },
         [](float t) { return curveElasticIn(t, 0.3f); }, typeid(EaseElasticOut)},
        {"ElasticOut 0.5", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.5f); },
         [](float t) { return curveElasticOut(t, 0.5f); }, typeid(EaseElasticIn)},
        {"ElasticInOut 0", [](ActionInterval* a) { return EaseElasticInOut::create(a, 0.0f); },
         [](float t) { return curveElasticInOut(t, 0.45000002f); }, typeid(EaseElasticInOut)},
    };
}

TEST_F(EaseActionsTest, EachEaseHandsItsCurveToTheInnerActionAndReversesToItsPartner) {
    Node* node = makeNode();
    for (const EaseCase& c : easeCases()) {
        auto* inner = RecordingAction::create(nullptr, "inner", 2.0f);
        ActionEase* ease = c.make(inner);
        ASSERT_NE(ease, nullptr) << c.name;
        EXPECT_EQ(ease->getDuration(), 2.0f) << c.name;
        EXPECT_EQ(ease->getInnerAction(), inner);
        ease->startWithTarget(node);
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            ease->update(t);
            // Comparing bits asks for the very same float, with no tolerance, and even tells 0
            // from -0. The ease must therefore pass on the curve's result unaltered.
            EXPECT_EQ(std::bit_cast<uint32_t>(inner->lastUpdate), std::bit_cast<uint32_t>(c.curve(t)))
                << c.name << " at " << t;
        }
        ActionInterval* reversed = ease->reverse();
        ASSERT_NE(reversed, nullptr) << c.name;
        EXPECT_EQ(typeid(*reversed), c.reverseType) << c.name;
        ActionInterval* copy = ease->clone();
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(typeid(*copy), typeid(*ease)) << c.name;
        // The clone must wrap its own copy of the inner action, since two eases driving one action
        // would overwrite each other's progress.
        EXPECT_NE(static_cast<ActionEase*>(copy)->getInnerAction(), inner);
        // An inner action without a reverse gives no reverse.
        EXPECT_EQ(c.make(NoReverse::create())->reverse(), nullptr) << c.name;
    }
}

TEST_F(EaseActionsTest, ParametersFollowIntoReversesAndClones) {
    auto* in = EaseIn::create(RecordingAction::create(nullptr, "a", 1), 2.0f);
    // A rate is reversed to its reciprocal, so 2 becomes 1 / 2 = 0.5, whereas an elastic period of
    // 0.7 is carried over unchanged.
    EXPECT_EQ(static_cast<EaseIn*>(in->reverse())->getRate(), 0.5f);
    EXPECT_EQ(in->clone()->getRate(), 2.0f);
    auto* inOut = EaseInOut::create(RecordingAction::create(nullptr, "a", 1), 2.0f);
    EXPECT_EQ(static_cast<EaseInOut*>(inOut->reverse())->getRate(), 0.5f);
    auto* elastic = EaseElasticIn::create(RecordingAction::create(nullptr, "a", 1), 0.7f);
    EXPECT_EQ(static_cast<EaseElastic*>(elastic->reverse())->getPeriod(), 0.7f);
    EXPECT_EQ(EaseElasticIn::create(RecordingAction::create(nullptr, "a", 1))->getPeriod(), 0.3f);
}

TEST_F(EaseActionsTest, BezierControlValuesCloneInOrderAndReverseBackwards) {
    Node* node = makeNode();
    auto* ease = EaseBezierAction::create(RecordingAction::create(nullptr, "a", 1));
    // The four values differ enough from their mirror image, 1, 1, 0.5, 0, for a clone that
    // reversed them or a reverse that kept them to give another result at 0.3.
    ease->setBezierParamer(0.0f, 0.5f, 1.0f, 1.0f);
    struct Case {
        EaseBezierAction* action;
        float p[4];
    };
    const Case cases[] = {
        {ease, {0.0f, 0.5f, 1.0f, 1.0f}},
        {ease->clone(), {0.0f, 0.5f, 1.0f, 1.0f}},
        {ease->reverse(), {1.0f, 1.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.action, nullptr);
        c.action->startWithTarget(node);
        c.action->update(0.3f);
        // The cast relies on the clone and the reverse of a RecordingAction being RecordingActions
        // themselves; another inner action here would make it invalid.
        auto* inner = static_cast<RecordingAction*>(c.action->getInnerAction());
        EXPECT_EQ(inner->lastUpdate, curveCubicBezier(c.p[0], c.p[1], c.p[2], c.p[3], 0.3f));
    }
    EXPECT_EQ(EaseBezierAction::create(NoReverse::create())->reverse(), nullptr);
}

TEST_F(EaseActionsTest, AnExponentialInMoveStopsATenthOfAPercentShort) {
    Node* node = makeNode();
    auto* inner = RecordingAction::create(nullptr, "a", 1);
    node->runAction(EaseExponentialIn::create(inner));
    manager->update(0.0f);
    // The full second has passed, so the action finishes and is removed, yet the last progress
    // handed on is the curve's own value at 1, which is not replaced by an exact 1.
    manager->update(1.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    EXPECT_EQ(inner->lastUpdate, 0.99900001f);
}

// An ease given itself, or an ease around it, to wrap keeps its inner action:
// around itself it would recurse without end when it runs or reverses.
TEST_F(EaseActionsTest, AnEaseRefusesToWrapItself) {
    Node* node = makeNode();
    for (const EaseCase& c : easeCases()) {
        auto* inner = RecordingAction::create(nullptr, "inner", 2.0f);
        ActionEase* ease = c.make(inner);
        ASSERT_NE(ease, nullptr) << c.name;
        // The ease sits two levels down, so the second refusal below needs a search through the
        // whole chain of wrappers, not just a look at the direct inner action.
        ActionEase* outer = EaseSineIn::create(EaseBackOut::create(ease));
        EXPECT_FALSE(ease->initWithAction(ease)) << c.name;
        EXPECT_FALSE(ease->initWithAction(outer)) << c.name;
        EXPECT_EQ(ease->getInnerAction(), inner) << c.name;
        EXPECT_NE(ease->reverse(), nullptr) << c.name;
        outer->startWithTarget(node);
        // Progress goes from the outside in: sine turns 0.5 into its value, back-out is applied to
        // that, and the ease's own curve comes last. A match shows that both refusals left the
        // chain as it was.
        outer->update(0.5f);
        EXPECT_EQ(std::bit_cast<uint32_t>(inner->lastUpdate),
                  std::bit_cast<uint32_t>(c.curve(curveBackOut(curveSineIn(0.5f)))))
            << c.name;
    }
}

TEST_F(EaseActionsTest, BareEasesAndMissingPartsGiveNull) {
    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
    EXPECT_EQ(EaseIn::create(nullptr, 2.0f), nullptr);
    // The rate base class can be created by itself but has no curve of its own to copy or reverse,
    // so both calls give null even though its inner action is valid.
    auto* rate = EaseRateAction::create(RecordingAction::create(nullptr, "a", 1), 2.0f);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->clone(), nullptr);
    EXPECT_EQ(rate->reverse(), nullptr);
    rate->startWithTarget(nullptr);
    EXPECT_TRUE(logged("ActionEase::startWithTarget error: target or _inner is nullptr!"));
}

}  // namespace
}  // namespace stage2d::test
