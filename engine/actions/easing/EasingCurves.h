#pragma once

// Easing curves: pure functions that map a normalised time t (normally 0..1)
// to an eased progress. Everything is single precision and the results are
// bit-exact (the ease actions and the scroll view depend on the same values
// on every machine), so each formula keeps its order of operations; a few
// steps are taken in double precision where noted. No curve clamps its input:
// outside 0..1 the formulas extrapolate. Stateless; any thread.

namespace stage2d::easing {

// Numbering of curveByType. Any number outside -1..30 selects SineInOut.
enum class CurveType : int {
    Custom = -1,
    Linear = 0,
    SineIn,
    SineOut,
    SineInOut,
    QuadIn,
    QuadOut,
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    QuartIn,
    QuartOut,
    QuartInOut,
    QuintIn,
    QuintOut,
    QuintInOut,
    ExpoIn,
    ExpoOut,
    ExpoInOut,
    CircIn,
    CircOut,
    CircInOut,
    ElasticIn,
    ElasticOut,
    ElasticInOut,
    BackIn,
    BackOut,
    BackInOut,
    BounceIn,
    BounceOut,
    BounceInOut,
};

// The elastic period curveByType uses when it has no parameters.
inline constexpr float kDefaultElasticPeriod = 0.3f;

float curveLinear(float t);

float curveSineIn(float t);
float curveSineOut(float t);
float curveSineInOut(float t);

float curveQuadIn(float t);
float curveQuadOut(float t);
float curveQuadInOut(float t);

float curveCubicIn(float t);
float curveCubicOut(float t);
float curveCubicInOut(float t);

float curveQuartIn(float t);
float curveQuartOut(float t);
float curveQuartInOut(float t);

float curveQuintIn(float t);
float curveQuintOut(float t);
float curveQuintInOut(float t);

// ExpoIn subtracts 0.001 after the power and has no end case at 1: it gives
// 0.999 there, not 1.
float curveExpoIn(float t);
float curveExpoOut(float t);
float curveExpoInOut(float t);

float curveCircIn(float t);
float curveCircOut(float t);
float curveCircInOut(float t);

// The elastic curves return t unchanged at exactly 0 and 1. In and Out divide
// by the period as given (a period of 0 yields whatever the division gives);
// InOut replaces a period of 0 by 0.3 * 1.5.
float curveElasticIn(float t, float period);
float curveElasticOut(float t, float period);
float curveElasticInOut(float t, float period);

float curveBackIn(float t);
float curveBackOut(float t);
float curveBackInOut(float t);

float curveBounceIn(float t);
float curveBounceOut(float t);
float curveBounceInOut(float t);

float curveRateIn(float t, float rate);
float curveRateOut(float t, float rate);
float curveRateInOut(float t, float rate);

// Cubic Bezier over the control values a..d (a at t = 0, d at t = 1).
float curveCubicBezier(float a, float b, float c, float d, float t);

// Cubic Bezier over the y values of four (x, y) control points laid out as
// eight floats (indices 1, 3, 5, 7 are read); null params gives t.
float curveCustom(float t, const float* params);

// Selects a curve by its CurveType number. For the elastic curves params[0]
// is the period (0.3 when params is null); for Custom params is passed on.
float curveByType(float t, int type, const float* params);

}  // namespace stage2d::easing
