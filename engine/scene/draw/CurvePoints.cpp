#include "scene/draw/internal/CurvePoints.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/math/CardinalSpline.h"

namespace stage2d::curves {

namespace {
// 2 pi as the float the angle steps are computed with.
constexpr float kTwoPi = 6.2831855f;

// More segments than this gives no curve: a count from a script such as -3
// would otherwise ask for billions of points (tens of gigabytes) in one go,
// and a million segments is already far finer than any screen shows. It also
// keeps the point count (segments + 1, and a circle's centre) in an unsigned int.
constexpr unsigned int kMostSegments = 1u << 20;
}  // namespace

// No segments is simply no curve; more than the bound is a caller's mistake
// worth one line.
bool acceptsSegments(unsigned int segments) {
    if (segments == 0) return false;
    if (segments <= kMostSegments) return true;
    log("Draw: a curve of %u segments is refused (the most is %u)", segments, kMostSegments);
    return false;
}

std::vector<Vec2> circle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY) {
    std::vector<Vec2> points;
    if (!acceptsSegments(segments)) return points;
    const float coefficient = kTwoPi / static_cast<float>(segments);
    points.reserve(segments + 2u);
    for (unsigned int i = 0; i <= segments; ++i) {
        const float a = coefficient * static_cast<float>(i) + angle;
        points.emplace_back(std::cos(a) * radius * scaleX + center.x, std::sin(a) * radius * scaleY + center.y);
    }
    return points;
}

std::vector<Vec2> quadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments) {
    std::vector<Vec2> points;
    if (!acceptsSegments(segments)) return points;
    points.resize(segments + 1u);
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        const float u = 1 - t;
        points[i] = Vec2(t * t * destination.x + (2 * u * t * control.x + u * u * origin.x),
                         t * t * destination.y + (2 * u * t * control.y + u * u * origin.y));
        t += 1.0f / static_cast<float>(segments);
    }
    points[segments] = destination;
    return points;
}

std::vector<Vec2> cubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                              unsigned int segments) {
    std::vector<Vec2> points;
    if (!acceptsSegments(segments)) return points;
    points.resize(segments + 1u);
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        const float u = 1 - t;
        const float u3 = std::pow(u, 3.0f);
        const float t3 = t * t * t;
        points[i] =
            Vec2(t3 * destination.x + (3 * u * t * t * control2.x + (3 * u * u * t * control1.x + u3 * origin.x)),
                 t3 * destination.y + (3 * u * t * t * control2.y + (3 * u * u * t * control1.y + u3 * origin.y)));
        t += 1.0f / static_cast<float>(segments);
    }
    points[segments] = destination;
    return points;
}

std::vector<Vec2> cardinalSpline(const std::vector<Vec2>& controlPoints, float tension, unsigned int segments) {
    std::vector<Vec2> points;
    // Without control points there is no curve to follow.
    if (controlPoints.empty() || !acceptsSegments(segments)) return points;
    const auto n = static_cast<std::ptrdiff_t>(controlPoints.size());
    const auto at = [&controlPoints, n](std::ptrdiff_t index) {
        return controlPoints[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(index, 0, n - 1))];
    };
    const float delta = 1.0f / static_cast<float>(n);
    points.resize(segments + 1u);
    for (unsigned int i = 0; i <= segments; ++i) {
        const float d = static_cast<float>(i) / static_cast<float>(segments);
        std::ptrdiff_t p = 0;
        float local = 1.0f;
        if (d == 1.0f) {
            p = n - 1;
        } else {
            p = static_cast<std::ptrdiff_t>(truncateToInt64(std::floor(d / delta)));
            local = (d - delta * static_cast<float>(p)) / delta;
        }
        points[i] = ccCardinalSplineAt(at(p - 1), at(p), at(p + 1), at(p + 2), tension, local);
    }
    return points;
}

}  // namespace stage2d::curves
