/*
 * Vector length, angle and rotation, followed by tests on lines and segments. The line tests share
 * lineTerms, which supplies one denominator and two numerators; for two defined lines exactly one
 * of isLineIntersect, isLineParallel and isLineOverlap is true. The segment tests and
 * getIntersectPoint then build on those answers. Zero checks on the denominator and numerators are
 * exact, so nearly parallel lines still count as crossing.
 */
#include "foundation/math/Vec2.h"

#include <cfloat>
#include <cmath>

namespace stage2d {

namespace {

// Direction cross product of the pairs (p1, p2) and (p3, p4).
float crossOfPairs(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4) {
    // Zero when the two directions are parallel, whatever their lengths.
    return (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
}

bool isUndefinedLine(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }

// Shared by the line tests: the denominator and both numerators of the
// crossing parameters. False when either line is undefined.
bool lineTerms(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float* denom, float* sNum, float* tNum) {
    if (isUndefinedLine(a, b) || isUndefinedLine(c, d)) {
        return false;
    }
    *denom = crossOfPairs(a, b, c, d);
    *sNum = (d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x);
    *tNum = (b.x - a.x) * (a.y - c.y) - (b.y - a.y) * (a.x - c.x);
    return true;
}

// Overlap of [u1, u2] and [w1, w2] on one axis.
bool overlapOnAxis(float u1, float u2, float w1, float w2, float* start, float* end) {
    const float lo1 = std::fmin(u1, u2);
    const float hi1 = std::fmax(u1, u2);
    const float lo2 = std::fmin(w1, w2);
    const float hi2 = std::fmax(w1, w2);
    // Ranges that merely touch pass, as both comparisons are strict.
    if (hi1 < lo2 || hi2 < lo1) {
        return false;
    }
    // The cases find which range supplies each end: [1, 5] with [3, 8] takes the second branch and
    // gives 3 to 5; [1, 9] with [3, 8] takes the last and gives 3 to 8.
    if (lo2 <= lo1 && lo1 <= hi2) {
        *start = lo1;
        *end = std::fmin(hi1, hi2);
    } else if (lo2 <= hi1 && hi1 <= hi2) {
        *start = lo2;
        *end = hi1;
    } else {
        *start = lo2;
        *end = hi2;
    }
    return true;
}

}  // namespace

float Vec2::length() const { return std::sqrt(x * x + y * y); }

float Vec2::distance(const Vec2& v) const {
    const float dx = v.x - x;
    const float dy = v.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

void Vec2::normalize() {
    const float n = x * x + y * y;
    // Keeps an already unit vector bit for bit, so repeated calls do not drift.
    if (n == 1.0f) {
        return;
    }
    const float r = std::sqrt(n);
    // Prevents division by zero. Components around 1e-23 or smaller have squares that underflow to
    // 0, so such vectors also stay as they are.
    if (r < 2e-37f) {
        return;
    }
    const float f = 1.0f / r;
    x *= f;
    y *= f;
}

Vec2 Vec2::getNormalized() const {
    Vec2 v(*this);
    v.normalize();
    return v;
}

// With min above max the upper bound wins: 4 between 5 and 3 is raised to 5, then lowered to 3.
void Vec2::clamp(const Vec2& min, const Vec2& max) {
    if (x < min.x) x = min.x;
    if (x > max.x) x = max.x;
    if (y < min.y) y = min.y;
    if (y > max.y) y = max.y;
}

// dst may be v itself but not min or max, because the copy would overwrite that bound before it is
// read.
void Vec2::clamp(const Vec2& v, const Vec2& min, const Vec2& max, Vec2* dst) {
    *dst = v;
    dst->clamp(min, max);
}

void Vec2::add(const Vec2& p, const Vec2& q, Vec2* dst) {
    dst->x = p.x + q.x;
    dst->y = p.y + q.y;
}

void Vec2::subtract(const Vec2& p, const Vec2& q, Vec2* dst) {
    dst->x = p.x - q.x;
    dst->y = p.y - q.y;
}

float Vec2::angle(const Vec2& p, const Vec2& q) {
    // The 1e-37 keeps the first argument positive: opposite vectors give pi.
    const float cross = std::fabs(p.x * q.y - p.y * q.x) + 1e-37f;
    return std::atan2(cross, p.x * q.x + p.y * q.y);
}

float Vec2::getAngle(const Vec2& other) const {
    const Vec2 a = getNormalized();
    const Vec2 b = other.getNormalized();
    // The cross product carries the sign: from (1, 0) to (0, 1) is +pi / 2, the reverse -pi / 2. A
    // zero vector on either side gives 0.
    const float angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    if (std::fabs(angle) < FLT_EPSILON) {
        return 0.0f;
    }
    return angle;
}

void Vec2::rotate(const Vec2& pivot, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    if (pivot.x == 0.0f && pivot.y == 0.0f) {
        // Both old coordinates are kept, as y needs the x from before the rotation. A quarter turn
        // takes (1, 0) to (0, 1).
        const float ox = x;
        const float oy = y;
        x = ox * c - oy * s;
        y = oy * c + ox * s;
    } else {
        const float dx = x - pivot.x;
        const float dy = y - pivot.y;
        x = dx * c - dy * s + pivot.x;
        y = dy * c + dx * s + pivot.y;
    }
}

Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dx = x - pivot.x;
    const float dy = y - pivot.y;
    return Vec2(dx * c - dy * s + pivot.x, dx * s + dy * c + pivot.y);
}

// The tolerance is absolute: from magnitude 2 upward neighbouring floats lie at least that far
// apart, so there it amounts to exact equality.
bool Vec2::equals(const Vec2& v) const { return std::fabs(x - v.x) < FLT_EPSILON && std::fabs(y - v.y) < FLT_EPSILON; }

bool Vec2::fuzzyEquals(const Vec2& v, float var) const {
    return x - var <= v.x && v.x <= x + var && y - var <= v.y && v.y <= y + var;
}

bool Vec2::isLineIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float* s, float* t) {
    float denom, sNum, tNum;
    if (!lineTerms(a, b, c, d, &denom, &sNum, &tNum) || denom == 0.0f) {
        return false;
    }
    // s runs along ab and t along cd. For a (0, 0), b (4, 0), c (1, -1), d (1, 3) the terms are
    // 16, 4 and 4, so both are 0.25 and the crossing is (1, 0).
    if (s) *s = sNum / denom;
    if (t) *t = tNum / denom;
    return true;
}

bool Vec2::isLineParallel(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    float denom, sNum, tNum;
    if (!lineTerms(a, b, c, d, &denom, &sNum, &tNum)) {
        return false;
    }
    // Nonzero numerators mean the lines lie apart; a zero one means they coincide, which
    // isLineOverlap reports instead.
    return denom == 0.0f && sNum != 0.0f && tNum != 0.0f;
}

bool Vec2::isLineOverlap(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    float denom, sNum, tNum;
    if (!lineTerms(a, b, c, d, &denom, &sNum, &tNum)) {
        return false;
    }
    return denom == 0.0f && (sNum == 0.0f || tNum == 0.0f);
}

bool Vec2::isSegmentOverlap(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, Vec2* s, Vec2* e) {
    if (!isLineOverlap(a, b, c, d)) {
        return false;
    }
    // Both axes are needed: on a vertical line the x ranges coincide however far apart the
    // segments are. In that case the x parts of s and e are written even though the result is
    // false.
    return overlapOnAxis(a.x, b.x, c.x, d.x, &s->x, &e->x) && overlapOnAxis(a.y, b.y, c.y, d.y, &s->y, &e->y);
}

bool Vec2::isSegmentIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    float s, t;
    // End points count as hits. Collinear segments give false even when they share a stretch,
    // because their lines have no single crossing.
    return isLineIntersect(a, b, c, d, &s, &t) && s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

// Works on the infinite lines, so the point may lie outside both segments. ZERO is also a possible
// crossing; callers who must tell the two apart need isLineIntersect.
Vec2 Vec2::getIntersectPoint(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    float s;
    if (isLineIntersect(a, b, c, d, &s, nullptr)) {
        return Vec2((b.x - a.x) * s + a.x, (b.y - a.y) * s + a.y);
    }
    return Vec2::ZERO;
}

}  // namespace stage2d
