#include "foundation/math/PolylineStrip.h"

#include <cmath>

namespace stage2d {

namespace {

// Inner points bend sharper than 70 degrees take the turned bisector, up to
// 170 degrees the bisector itself; straighter ones the turned chord.
constexpr float kSharpBend = 1.2217305f;
constexpr float kNearlyStraight = 2.9670596f;

}  // namespace

void polylineToStrip(const Vec2* points, float stroke, Vec2* vertices, uint32_t offset, uint32_t count) {
    const uint32_t end = offset + count;
    if (end <= 1) {
        return;
    }
    const float half = stroke * 0.5f;

    for (uint32_t i = offset; i < end; ++i) {
        const Vec2& p = points[i];
        Vec2 dir;
        if (i == 0) {
            dir = (p - points[1]).getNormalized().getPerp();
        } else if (i == end - 1) {
            dir = (points[i - 1] - p).getNormalized().getPerp();
        } else {
            const Vec2 a = (points[i + 1] - p).getNormalized();
            const Vec2 b = (points[i - 1] - p).getNormalized();
            const float angle = std::acos(a.x * b.x + a.y * b.y);
            if (angle < kSharpBend) {
                dir = a.getMidpoint(b).getNormalized().getPerp();
            } else if (angle < kNearlyStraight) {
                dir = a.getMidpoint(b).getNormalized();
            } else {
                dir = (points[i + 1] - points[i - 1]).getNormalized().getPerp();
            }
        }
        vertices[2 * i] = Vec2(p.x + dir.x * half, p.y + dir.y * half);
        vertices[2 * i + 1] = Vec2(p.x - dir.x * half, p.y - dir.y * half);
    }

    // A quad's diagonals q1-q4 and q2-q3 must cross within q1-q4; otherwise the
    // strip twists there and the later pair is swapped.
    for (uint32_t i = (offset == 0 ? 0 : offset - 1); i + 2 <= end; ++i) {
        const Vec2 q1 = vertices[2 * i];
        const Vec2 q2 = vertices[2 * i + 1];
        const Vec2 q3 = vertices[2 * i + 2];
        const Vec2 q4 = vertices[2 * i + 3];
        float s;
        if (!lineIntersectParam(q1.x, q1.y, q4.x, q4.y, q2.x, q2.y, q3.x, q3.y, &s) || s < 0.0f || s > 1.0f) {
            vertices[2 * i + 2] = q4;
            vertices[2 * i + 3] = q3;
        }
    }
}

bool lineIntersectParam(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, float* t) {
    if ((ax == bx && ay == by) || (cx == dx && cy == dy)) {
        return false;
    }
    // Move a to the origin, then rotate b onto the positive x axis.
    bx -= ax;
    by -= ay;
    cx -= ax;
    cy -= ay;
    dx -= ax;
    dy -= ay;

    const float len = std::sqrt(bx * bx + by * by);
    const float co = bx / len;
    const float si = by / len;

    const float ncx = cx * co + cy * si;
    const float ncy = cy * co - cx * si;
    const float ndx = dx * co + dy * si;
    const float ndy = dy * co - dx * si;

    if (ncy == ndy) {
        return false;
    }
    *t = (ndx + (ncx - ndx) * ndy / (ndy - ncy)) / len;
    return true;
}

}  // namespace stage2d
