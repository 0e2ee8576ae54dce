/*
 * Checks single-precision easing curves in three ways. A table pairs each curve with a
 * double-precision formula, and one test steps both through 65 times and allows a small
 * difference. Other tests compare bit patterns where a result has to be exact: at thresholds, ends
 * and midpoints. The rest cover the curves that take parameters and the selector that maps a type
 * number to a curve, using the directly called curves as the expected values.
 */
#include "actions/easing/EasingCurves.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace stage2d::easing;

namespace {

// Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f are equal as floats but
// differ here, and two results one rounding step apart differ too.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The floats are streamed as well, because the integers EXPECT_EQ prints would be hard to read.
// The missing semicolon lets a caller append its own text with <<.
#define EXPECT_SAME_BITS(expected, actual) EXPECT_EQ(bits(expected), bits(actual)) << (expected) << " vs " << (actual)

// Each curve against an independent double-precision reference of its
// mathematical definition: a wrong branch, constant or sign shows as an error
// far above the rounding of single precision.
struct CurveCase {
    const char* name;
    // A std::function rather than a plain pointer, so that a curve with a second argument can sit
    // in the table as a lambda that fixes it.
    std::function<float(float)> curve;
    std::function<double(double)> reference;
};

double bounceOutReference(double t) {
    // This is 2.75 squared, so it cancels the division by 2.75 in each squared term; that is why
    // the pieces join without a step.
    const double k = 7.5625;
    if (t < 1 / 2.75) return k * t * t;
    if (t < 2 / 2.75) return k * (t - 1.5 / 2.75) * (t - 1.5 / 2.75) + 0.75;
    if (t < 2.5 / 2.75) return k * (t - 2.25 / 2.75) * (t - 2.25 / 2.75) + 0.9375;
    return k * (t - 2.625 / 2.75) * (t - 2.625 / 2.75) + 0.984375;
}

// The lambdas outlive this function, so those that need the constants below capture them by value;
// capturing by reference would leave them dangling.
std::vector<CurveCase> curveCases() {
    const double pi = M_PI;
    const double p = 0.3f;  // the period as the curves receive it
    // A quarter period of phase shift puts the sine at -1 where the envelope is 1, so ElasticIn
    // reaches exactly 1 at t = 1 and ElasticOut starts from 0.
    const double s = p / 4;
    // BackInOut uses the larger factor, about 2.5949, in both of its halves; BackIn and BackOut
    // use the plain one.
    const double back = 1.70158, backIO = 1.70158 * 1.525;
    return {
        {"Linear", curveLinear, [](double t) { return t; }},
        {"SineIn", curveSineIn, [=](double t) { return 1 - std::cos(t * pi / 2); }},
        {"SineOut", curveSineOut, [=](double t) { return std::sin(t * pi / 2); }},
        {"SineInOut", curveSineInOut, [=](double t) { return -0.5 * (std::cos(pi * t) - 1); }},
        {"QuadIn", curveQuadIn, [](double t) { return t * t; }},
        {"QuadOut", curveQuadOut, [](double t) { return 1 - (1 - t) * (1 - t); }},
        {"QuadInOut", curveQuadInOut, [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }},
        {"CubicIn", curveCubicIn, [](double t) { return t * t * t; }},
        {"CubicOut", curveCubicOut, [](double t) { return 1 - std::pow(1 - t, 3); }},
        {"CubicInOut", curveCubicInOut,
         [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }},
        {"QuartIn", curveQuartIn, [](double t) { return std::pow(t, 4); }},
        {"QuartOut", curveQuartOut, [](double t) { return 1 - std::pow(1 - t, 4); }},
        {"QuartInOut", curveQuartInOut,
         [](double t) { return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2; }},
        {"QuintIn", curveQuintIn, [](double t) { return std::pow(t, 5); }},
        {"QuintOut", curveQuintOut, [](double t) { return 1 - std::pow(1 - t, 5); }},
        {"QuintInOut", curveQuintInOut,
         [](double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(-2 * t + 2, 5) / 2; }},
        {"ExpoIn", curveExpoIn, [](double t) { return t == 0 ? 0 : std::exp2(10 * t - 10) - 0.001; }},
        {"ExpoOut", curveExpoOut, [](double t) { return t == 1 ? 1 : 1 - std::exp2(-10 * t); }},
        {"ExpoInOut", curveExpoInOut,
         [](double t) {
             // Without this the formula would give 2^-10 / 2, about 0.00049, at t = 0, far outside
             // the tolerance of the comparison.
             if (t == 0 || t == 1) return t;
             return t < 0.5 ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
         }},
        {"CircIn", curveCircIn, [](double t) { return 1 - std::sqrt(1 - t * t); }},
        {"CircOut", curveCircOut, [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
        {"CircInOut", curveCircInOut,
         [](double t) {
             return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
         }},
        {"ElasticIn", [](float t) { return curveElasticIn(t, 0.3f); },
         [=](double t) {
             // At t = 0 the wave has not died out: the formula would give about -0.00049 instead
             // of 0.
             if (t == 0 || t == 1) return t;
             return -std::exp2(10 * (t - 1)) * std::sin((t - 1 - s) * 2 * pi / p);
         }},
        {"ElasticOut", [](float t) { return curveElasticOut(t, 0.3f); },
         [=](double t) {
             if (t == 0 || t == 1) return t;
             return std::exp2(-10 * t) * std::sin((t - s) * 2 * pi / p) + 1;
         }},
        {"ElasticInOut", [](float t) { return curveElasticInOut(t, 0.3f); },
         [=](double t) {
             if (t == 0 || t == 1) return t;
             // Maps the time to -1..1, so the sign picks the growing or the fading half. At t =
             // 0.5, w is 0 and the wave is -1, and both halves give 0.5.
             const double w = 2 * t - 1;
             const double wave = std::sin((w - s) * 2 * pi / p);
             return w < 0 ? -0.5 * std::exp2(10 * w) * wave : 0.5 * std::exp2(-10 * w) * wave + 1;
         }},
        {"BackIn", curveBackIn, [=](double t) { return (back + 1) * t * t * t - back * t * t; }},
        {"BackOut", curveBackOut,
         [=](double t) { return 1 + (back + 1) * std::pow(t - 1, 3) + back * std::pow(t - 1, 2); }},
        {"BackInOut", curveBackInOut,
         [=](double t) {
             return t < 0.5 ? (std::pow(2 * t, 2) * ((backIO + 1) * 2 * t - backIO)) / 2
                            : (std::pow(2 * t - 2, 2) * ((backIO + 1) * (t * 2 - 2) + backIO) + 2) / 2;
         }},
        {"BounceIn", curveBounceIn, [](double t) { return 1 - bounceOutReference(1 - t); }},
        {"BounceOut", curveBounceOut, bounceOutReference},
        {"BounceInOut", curveBounceInOut,
         [](double t) {
             // Each half runs the full bounce at double speed and half height. For t = 0.25 that
             // is (1 - 0.765625) / 2 = 0.1171875.
             return t < 0.5 ? (1 - bounceOutReference(1 - 2 * t)) / 2 : (1 + bounceOutReference(2 * t - 1)) / 2;
         }},
        {"RateIn 2.5", [](float t) { return curveRateIn(t, 2.5f); }, [](double t) { return std::pow(t, 2.5); }},
        {"RateOut 2.5", [](float t) { return curveRateOut(t, 2.5f); }, [](double t) { return std::pow(t, 1 / 2.5); }},
        {"RateInOut 3", [](float t) { return curveRateInOut(t, 3.0f); },
         [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }},
    };
}

}  // namespace

TEST(EasingCurves, EveryCurveFollowsItsDefinitionAcrossTheInterval) {
    for (const CurveCase& c : curveCases()) {
        // Steps of 1/64 are exact in a float, so 0, 0.5 and 1 are hit precisely and the special
        // cases there are exercised.
        for (int i = 0; i <= 64; ++i) {
            const float t = static_cast<float>(i) / 64.0f;
            // The tolerance is about 17 rounding steps of a float near 1, yet far below the 0.001
            // offset of ExpoIn, so losing that offset would fail.
            EXPECT_NEAR(c.curve(t), c.reference(t), 2e-6) << c.name << " at t = " << t;
        }
    }
}

// The thresholds are strict: a time exactly on one takes the later branch.
TEST(EasingCurves, ThresholdsTakeTheLaterBranch) {
    // Both neighbouring parabolas are about 1 here, so a tolerance could not tell which one ran;
    // the expected value therefore spells out the second one in float arithmetic.
    EXPECT_SAME_BITS(7.5625f * (0.36363637f - 0.54545456f) * (0.36363637f - 0.54545456f) + 0.75f,
                     curveBounceOut(0.36363637f));
    EXPECT_SAME_BITS(0.5f, curveQuadInOut(0.5f));
    EXPECT_SAME_BITS(0.5f * curveBounceOut(0.0f) + 0.5f, curveBounceInOut(0.5f));
}

// Values the curves are defined to give exactly, compared bit for bit.
TEST(EasingCurves, ExactValuesAtTheEndsAndTheMiddle) {
    struct Exact {
        const char* name;
        float value;
        float expected;
    };
    // Each value is computed while the table is built. The midpoint results are sums of powers of
    // two, such as 0.5^5 = 0.03125, which a float holds exactly.
    const Exact cases[] = {
        {"ExpoIn(0)", curveExpoIn(0.0f), 0.0f},
        {"ExpoIn(1) keeps the 0.001 offset", curveExpoIn(1.0f), 0.99900001f},
        {"ExpoOut(1)", curveExpoOut(1.0f), 1.0f},
        {"ExpoInOut(0)", curveExpoInOut(0.0f), 0.0f},
        {"ExpoInOut(0.5)", curveExpoInOut(0.5f), 0.5f},
        {"ExpoInOut(1)", curveExpoInOut(1.0f), 1.0f},
        {"BounceOut(0)", curveBounceOut(0.0f), 0.0f},
        {"BounceOut(1)", curveBounceOut(1.0f), 1.0f},
        {"BounceInOut(0.5)", curveBounceInOut(0.5f), 0.5f},
        {"SineIn(1)", curveSineIn(1.0f), 1.0f},
        {"SineOut(1)", curveSineOut(1.0f), 1.0f},
        {"SineInOut(1)", curveSineInOut(1.0f), 1.0f},
        {"BackIn(1)", curveBackIn(1.0f), 1.0f},
        {"BackOut(1)", curveBackOut(1.0f), 1.0f},
        {"QuadIn(0.5)", curveQuadIn(0.5f), 0.25f},
        {"QuadOut(0.5)", curveQuadOut(0.5f), 0.75f},
        {"CubicIn(0.5)", curveCubicIn(0.5f), 0.125f},
        {"CubicOut(0.5)", curveCubicOut(0.5f), 0.875f},
        {"CubicInOut(0.5)", curveCubicInOut(0.5f), 0.5f},
        {"QuartIn(0.5)", curveQuartIn(0.5f), 0.0625f},
        {"QuartOut(0.5)", curveQuartOut(0.5f), 0.9375f},
        {"QuartInOut(0.5)", curveQuartInOut(0.5f), 0.5f},
        {"QuintIn(0.5)", curveQuintIn(0.5f), 0.03125f},
        {"QuintOut(0.5)", curveQuintOut(0.5f), 0.96875f},
        {"QuintInOut(0.5)", curveQuintInOut(0.5f), 0.5f},
        {"CircIn(1)", curveCircIn(1.0f), 1.0f},
        {"CircOut(0)", curveCircOut(0.0f), 0.0f},
        {"CircInOut(0.5)", curveCircInOut(0.5f), 0.5f},
        {"RateInOut(0.5, 2)", curveRateInOut(0.5f, 2.0f), 0.5f},
        {"CubicBezier(0, 0, 1, 1, 0.5)", curveCubicBezier(0, 0, 1, 1, 0.5f), 0.5f},
    };
    for (const Exact& c : cases) EXPECT_SAME_BITS(c.expected, c.value) << c.name;
}

TEST(EasingCurves, ElasticCurvesReturnTheEndsUnchangedWhateverThePeriod) {
    // A period of 0 would make the wave divide by zero, so the ends have to come back without
    // depending on it.
    for (float period : {0.0f, 0.3f, 2.0f, -1.0f}) {
        for (float t : {0.0f, 1.0f}) {
            EXPECT_SAME_BITS(t, curveElasticIn(t, period)) << period;
            EXPECT_SAME_BITS(t, curveElasticOut(t, period)) << period;
            EXPECT_SAME_BITS(t, curveElasticInOut(t, period)) << period;
        }
    }
}

TEST(EasingCurves, ElasticInOutReplacesAZeroPeriodAndNothingElse) {
    // Pins the literal used below to the product 0.3f * 1.5f, the period that stands in for 0.
    EXPECT_SAME_BITS(0.45000002f, 0.3f * 1.5f);
    // 0.5 is left out on purpose: the wave is -1 there for any nonzero period, so the check that
    // the two periods differ would fail.
    for (float t : {0.1f, 0.3f, 0.45f, 0.7f, 0.9f}) {
        EXPECT_SAME_BITS(curveElasticInOut(t, 0.45000002f), curveElasticInOut(t, 0.0f)) << t;
        EXPECT_GT(std::fabs(curveElasticInOut(t, 0.0f) - curveElasticInOut(t, 0.3f)), 1e-4f) << t;
    }
}

TEST(EasingCurves, CustomReadsOnlyTheYValuesOfItsControlPoints) {
    EXPECT_SAME_BITS(0.37f, curveCustom(0.37f, nullptr));
    // x values are nonsense on purpose: they must not enter the curve.
    const float params[8] = {99.0f, 0.0f, -7.0f, 0.25f, 1e9f, 0.5f, -3.0f, 1.0f};
    for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        const double m = 1.0 - t;
        // The cubic Bernstein form with y values 0, 0.25, 0.5 and 1 from the odd indices; the
        // first term vanishes because its y is 0. At t = 0.5 it gives 0.09375 + 0.1875 + 0.125 =
        // 0.40625.
        const double expected = 3 * 0.25 * t * m * m + 3 * 0.5 * t * t * m + t * t * t;
        EXPECT_NEAR(curveCustom(t, params), expected, 1e-6) << t;
        // Type -1 selects the custom curve, so it has to match the direct call.
        EXPECT_NEAR(curveByType(t, -1, params), expected, 1e-6) << t;
    }
}

TEST(EasingCurves, CurveByTypeSelectsEachNumberedCurve) {
    // The position in this list is the type number, so inserting or reordering an entry shifts the
    // expected number of those after it.
    const std::vector<std::function<float(float)>> numbered = {
        curveLinear,
        curveSineIn,
        curveSineOut,
        curveSineInOut,
        curveQuadIn,
        curveQuadOut,
        curveQuadInOut,
        curveCubicIn,
        curveCubicOut,
        curveCubicInOut,
        curveQuartIn,
        curveQuartOut,
        curveQuartInOut,
        curveQuintIn,
        curveQuintOut,
        curveQuintInOut,
        curveExpoIn,
        curveExpoOut,
        curveExpoInOut,
        curveCircIn,
        curveCircOut,
        curveCircInOut,
        [](float t) { return curveElasticIn(t, 0.3f); },
        [](float t) { return curveElasticOut(t, 0.3f); },
        [](float t) { return curveElasticInOut(t, 0.3f); },
        curveBackIn,
        curveBackOut,
        curveBackInOut,
        curveBounceIn,
        curveBounceOut,
        curveBounceInOut,
    };
    // An ASSERT, because the loop below would index past the end of a shorter list.
    ASSERT_EQ(numbered.size(), 31u);
    for (int type = 0; type < 31; ++type) {
        // Many InOut curves agree at 0.5, so the times on either side are what tell them apart.
        for (float t : {0.13f, 0.5f, 0.77f}) {
            EXPECT_SAME_BITS(numbered[type](t), curveByType(t, type, nullptr)) << "type " << type << " t " << t;
        }
    }
    // Unknown numbers fall back to SineInOut.
    for (int type : {31, -2, 1000, INT_MAX, INT_MIN}) {
        // -1 is absent from the list because it means the custom curve; 31 is the first number
        // past the table.
        EXPECT_SAME_BITS(curveSineInOut(0.3f), curveByType(0.3f, type, nullptr)) << type;
    }
    // With parameters the elastic period is their first value.
    const float period[1] = {0.7f};
    // 0.7 differs from the 0.3 used when no parameters are given, so a selector that ignored them
    // would be noticed.
    EXPECT_SAME_BITS(curveElasticIn(0.4f, 0.7f), curveByType(0.4f, 22, period));
    EXPECT_SAME_BITS(curveElasticOut(0.4f, 0.7f), curveByType(0.4f, 23, period));
    EXPECT_SAME_BITS(curveElasticInOut(0.4f, 0.7f), curveByType(0.4f, 24, period));
}
