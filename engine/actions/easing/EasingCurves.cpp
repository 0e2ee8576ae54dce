/*
 * Evaluates easing curves as pure functions of a time t and selects one by number on request.
 * curveByType converts the number to a CurveType, hands t to the matching function, and takes the
 * elastic period or the Bezier values from the same params pointer. The rate curves and
 * curveCubicBezier have no CurveType, so they need a direct call. Where an InOut curve switches
 * formula at t = 0.5, both formulas meet at 0.5, and an edit to one half has to keep that joint.
 */
#include "actions/easing/EasingCurves.h"

#include <math.h>

// Every literal below is the single-precision rounding the curves are defined
// with; the operations keep the order of the formulas because the results are
// compared bit for bit. ::powf, ::exp2f, ::sinf and ::cosf are named directly
// so that no overload silently promotes to double.

namespace stage2d::easing {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = kPi * 2.0f;

constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackInOutOvershoot = kBackOvershoot * 1.525f;  // 2.5949094

}  // namespace

float curveLinear(float t) { return t; }

float curveSineIn(float t) { return 1.0f - ::cosf(t * kHalfPi); }
float curveSineOut(float t) { return ::sinf(t * kHalfPi); }
float curveSineInOut(float t) { return -0.5f * (::cosf(kPi * t) - 1.0f); }

float curveQuadIn(float t) { return t * t; }
float curveQuadOut(float t) { return -t * (t - 2.0f); }
float curveQuadInOut(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u;
    const float v = u - 1.0f;
    // Continues from the first half without a step: u = 1 gives v = 0 and 0.5, and t = 0.75 gives
    // v = 0.5 and 0.875.
    return -0.5f * (v * (v - 2.0f) - 1.0f);
}

float curveCubicIn(float t) { return t * t * t; }
float curveCubicOut(float t) {
    const float v = t - 1.0f;
    // v runs from -1 to 0 and the odd power keeps its sign, so adding 1 is enough: t = 0.5 gives
    // -0.125 + 1 = 0.875.
    return v * v * v + 1.0f;
}
float curveCubicInOut(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u * u;
    const float v = u - 2.0f;
    return 0.5f * (v * v * v + 2.0f);
}

float curveQuartIn(float t) { return t * t * t * t; }
float curveQuartOut(float t) {
    const float v = t - 1.0f;
    // The even power loses the sign of v, so the curve is flipped by the outer minus instead: t =
    // 0.5 gives -(0.0625 - 1) = 0.9375.
    return -(v * v * v * v - 1.0f);
}
float curveQuartInOut(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u * u * u;
    const float v = u - 2.0f;
    return -0.5f * (v * v * v * v - 2.0f);
}

float curveQuintIn(float t) { return t * t * t * t * t; }
float curveQuintOut(float t) {
    const float v = t - 1.0f;
    return v * v * v * v * v + 1.0f;
}
float curveQuintInOut(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u * u * u * u;
    const float v = u - 2.0f;
    return 0.5f * (v * v * v * v * v + 2.0f);
}

// Without the case for 0 the formula would start at 2^-10 - 0.001, about -0.000023. Just above 0
// the result is still slightly negative.
float curveExpoIn(float t) { return t == 0.0f ? 0.0f : ::exp2f(10.0f * (t - 1.0f)) - 0.001f; }
// The power never reaches 0, so the formula alone would end at 1 - 2^-10, about 0.99902; the test
// makes the end exact.
float curveExpoOut(float t) { return t == 1.0f ? 1.0f : 1.0f - ::exp2f(-10.0f * t); }
float curveExpoInOut(float t) {
    if (t == 0.0f || t == 1.0f) return t;
    const float w = t * 2.0f - 1.0f;
    if (t < 0.5f) return 0.5f * ::exp2f(10.0f * w);
    return 0.5f * (2.0f - ::exp2f(-10.0f * w));
}

// The root and what follows it are taken in double precision, the radicand
// in single: that mix is part of the curves' exact values.
float curveCircIn(float t) {
    // t has to stay within -1..1, because beyond that the radicand is negative and the root is
    // NaN. For t = 0.6 it is 0.64, which gives 0.2.
    const float radicand = 1.0f - t * t;
    return static_cast<float>(-(sqrt(static_cast<double>(radicand)) - 1.0));
}
float curveCircOut(float t) {
    const float v = t - 1.0f;
    // This root is single precision, unlike the one in curveCircIn, so the two cannot share a
    // helper without changing bits.
    return ::sqrtf(1.0f - v * v);
}
float curveCircInOut(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) {
        const float radicand = 1.0f - u * u;
        return static_cast<float>(-0.5 * (sqrt(static_cast<double>(radicand)) - 1.0));
    }
    const float v = u - 2.0f;
    const float radicand = 1.0f - v * v;
    return static_cast<float>(0.5 * (sqrt(static_cast<double>(radicand)) + 1.0));
}

float curveElasticIn(float t, float period) {
    if (t == 0.0f || t == 1.0f) return t;
    const float s = period / 4.0f;
    const float v = t - 1.0f;
    // The quarter-period shift s puts the sine at -1 when v = 0, so the leading minus brings the
    // curve up to 1 at the end, whatever the non-zero period.
    return -::exp2f(10.0f * v) * ::sinf((v - s) * kTwoPi / period);
}
float curveElasticOut(float t, float period) {
    if (t == 0.0f || t == 1.0f) return t;
    const float s = period / 4.0f;
    // At t = 1 with a period of 0.3 the formula gives about 1.0005, which is why the exact ends
    // are returned early.
    return ::exp2f(-10.0f * t) * ::sinf((t - s) * kTwoPi / period) + 1.0f;
}
float curveElasticInOut(float t, float period) {
    if (t == 0.0f || t == 1.0f) return t;
    if (period == 0.0f) period = kDefaultElasticPeriod * 1.5f;  // 0.45000002
    const float s = period / 4.0f;
    const float w = t * 2.0f - 1.0f;
    const float wave = ::sinf((w - s) * kTwoPi / period);
    // At w = 0 the wave is -1 and both branches give 0.5. The exponent changes sign between them
    // so that the swing dies out towards both ends.
    if (w < 0.0f) return -0.5f * ::exp2f(10.0f * w) * wave;
    return 0.5f * ::exp2f(-10.0f * w) * wave + 1.0f;
}

// Negative while t is below 1.70158 / 2.70158, about 0.63: t = 0.5 gives about -0.088. Callers
// have to accept progress outside 0..1.
float curveBackIn(float t) { return t * t * ((kBackOvershoot + 1.0f) * t - kBackOvershoot); }
float curveBackOut(float t) {
    const float v = t - 1.0f;
    return v * v * ((kBackOvershoot + 1.0f) * v + kBackOvershoot) + 1.0f;
}
float curveBackInOut(float t) {
    const float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u * ((kBackInOutOvershoot + 1.0f) * u - kBackInOutOvershoot);
    const float v = u - 2.0f;
    return 0.5f * v * v * ((kBackInOutOvershoot + 1.0f) * v + kBackInOutOvershoot) + 1.0f;
}

// Four parabolic arcs: thresholds 1/2.75, 2/2.75, 2.5/2.75, centres 1.5/2.75,
// 2.25/2.75, 2.625/2.75, factor 2.75 squared.
float curveBounceOut(float t) {
    constexpr float kFactor = 7.5625f;
    // Each arc ends at 1 where the next begins, so thresholds, centres and offsets must change
    // together. For t = 0.5 the second arc gives 0.015625 + 0.75 = 0.765625.
    if (t < 0.36363637f) return kFactor * t * t;
    if (t < 0.72727275f) {
        const float v = t - 0.54545456f;
        return kFactor * v * v + 0.75f;
    }
    if (t < 0.90909094f) {
        const float v = t - 0.8181818f;
        return kFactor * v * v + 0.9375f;
    }
    const float v = t - 0.95454544f;
    return kFactor * v * v + 0.984375f;
}
// Runs the bounce backwards and upside down, so t = 0.5 gives 1 - 0.765625 = 0.234375.
float curveBounceIn(float t) { return 1.0f - curveBounceOut(1.0f - t); }
float curveBounceInOut(float t) {
    if (t < 0.5f) return 0.5f * (1.0f - curveBounceOut(1.0f - t * 2.0f));
    return 0.5f * curveBounceOut(t * 2.0f - 1.0f) + 0.5f;
}

float curveRateIn(float t, float rate) { return ::powf(t, rate); }
// The reciprocal exponent makes this the inverse of curveRateIn: with rate 2, 0.25 becomes 0.5. A
// rate of 0 makes the exponent infinite.
float curveRateOut(float t, float rate) { return ::powf(t, 1.0f / rate); }
float curveRateInOut(float t, float rate) {
    const float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * ::powf(u, rate);
    return 1.0f - 0.5f * ::powf(2.0f - u, rate);
}

float curveCubicBezier(float a, float b, float c, float d, float t) {
    const float m = 1.0f - t;
    // At t = 0.5 this is (a + 3b + 3c + d) / 8. curveCustom evaluates the same polynomial with
    // plain products in another order, so the last bits can differ between them.
    return a * ::powf(m, 3.0f) + 3.0f * t * m * m * b + 3.0f * t * t * m * c + d * ::powf(t, 3.0f);
}

float curveCustom(float t, const float* params) {
    if (params == nullptr) return t;
    const float m = 1.0f - t;
    return params[1] * m * m * m + 3.0f * params[3] * t * m * m + 3.0f * params[5] * t * t * m + params[7] * t * t * t;
}

float curveByType(float t, int type, const float* params) {
    // Only the elastic curves read the period, so other types never touch params.
    const auto period = [params] { return params != nullptr ? params[0] : kDefaultElasticPeriod; };
    // The enum has int as its fixed underlying type, so casting an unlisted number is well
    // defined; it matches no case and leaves the switch.
    switch (static_cast<CurveType>(type)) {
        case CurveType::Custom:
            return curveCustom(t, params);
        case CurveType::Linear:
            return curveLinear(t);
        case CurveType::SineIn:
            return curveSineIn(t);
        case CurveType::SineOut:
            return curveSineOut(t);
        case CurveType::SineInOut:
            return curveSineInOut(t);
        case CurveType::QuadIn:
            return curveQuadIn(t);
        case CurveType::QuadOut:
            return curveQuadOut(t);
        case CurveType::QuadInOut:
            return curveQuadInOut(t);
        case CurveType::CubicIn:
            return curveCubicIn(t);
        case CurveType::CubicOut:
            return curveCubicOut(t);
        case CurveType::CubicInOut:
            return curveCubicInOut(t);
        case CurveType::QuartIn:
            return curveQuartIn(t);
        case CurveType::QuartOut:
            return curveQuartOut(t);
        case CurveType::QuartInOut:
            return curveQuartInOut(t);
        case CurveType::QuintIn:
            return curveQuintIn(t);
        case CurveType::QuintOut:
            return curveQuintOut(t);
        case CurveType::QuintInOut:
            return curveQuintInOut(t);
        case CurveType::ExpoIn:
            return curveExpoIn(t);
        case CurveType::ExpoOut:
            return curveExpoOut(t);
        case CurveType::ExpoInOut:
            return curveExpoInOut(t);
        case CurveType::CircIn:
            return curveCircIn(t);
        case CurveType::CircOut:
            return curveCircOut(t);
        case CurveType::CircInOut:
            return curveCircInOut(t);
        case CurveType::ElasticIn:
            return curveElasticIn(t, period());
        case CurveType::ElasticOut:
            return curveElasticOut(t, period());
        case CurveType::ElasticInOut:
            return curveElasticInOut(t, period());
        case CurveType::BackIn:
            return curveBackIn(t);
        case CurveType::BackOut:
            return curveBackOut(t);
        case CurveType::BackInOut:
            return curveBackInOut(t);
        case CurveType::BounceIn:
            return curveBounceIn(t);
        case CurveType::BounceOut:
            return curveBounceOut(t);
        case CurveType::BounceInOut:
            return curveBounceInOut(t);
    }
    // Kept outside the switch instead of under a default label, so compilers that check enum
    // switches can report a CurveType without a case.
    return curveSineInOut(t);
}

}  // namespace stage2d::easing
