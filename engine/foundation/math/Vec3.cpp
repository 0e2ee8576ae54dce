/*
 * Does the three-float vector work that is not inline: colour unpacking, angles, clamping,
 * products, lengths and easing toward a target. Static forms write through dst, which must not be
 * null; the other mutating forms change the object itself.
 */
#include "foundation/math/Vec3.h"

#include <cmath>

namespace stage2d {

Vec3 Vec3::fromColor(unsigned int color) {
    // Dividing by 255 rather than 256 maps 0xFF to exactly 1: 0xFF8000 gives (1, 0.502, 0).
    return Vec3(static_cast<float>((color >> 16) & 0xFFu) / 255.0f, static_cast<float>((color >> 8) & 0xFFu) / 255.0f,
                static_cast<float>(color & 0xFFu) / 255.0f);
}

// Takes atan2 of the cross product's length and the dot product, so neither vector needs unit
// length. A zero vector gives atan2(1e-37, 0), which is pi/2.
float Vec3::angle(const Vec3& p, const Vec3& q) {
    const float cx = p.y * q.z - p.z * q.y;
    const float cy = p.z * q.x - p.x * q.z;
    const float cz = p.x * q.y - p.y * q.x;
    // The 1e-37 keeps the first argument positive: opposite vectors give pi.
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz) + 1e-37f, dot(p, q));
}

void Vec3::add(const Vec3& p, const Vec3& q, Vec3* dst) {
    dst->x = p.x + q.x;
    dst->y = p.y + q.y;
    dst->z = p.z + q.z;
}

void Vec3::subtract(const Vec3& p, const Vec3& q, Vec3* dst) {
    dst->x = p.x - q.x;
    dst->y = p.y - q.y;
    dst->z = p.z - q.z;
}

// The upper bound is applied last and wins when min exceeds max: 5 with bounds 10 and 0 becomes
// 10, then 0.
void Vec3::clamp(const Vec3& min, const Vec3& max) {
    if (x < min.x) x = min.x;
    if (x > max.x) x = max.x;
    if (y < min.y) y = min.y;
    if (y > max.y) y = max.y;
    if (z < min.z) z = min.z;
    if (z > max.z) z = max.z;
}

void Vec3::clamp(const Vec3& v, const Vec3& min, const Vec3& max, Vec3* dst) {
    *dst = v;
    dst->clamp(min, max);
}

void Vec3::cross(const Vec3& v) { cross(*this, v, this); }

void Vec3::cross(const Vec3& p, const Vec3& q, Vec3* dst) {
    const float cx = p.y * q.z - p.z * q.y;
    const float cy = p.z * q.x - p.x * q.z;
    const float cz = p.x * q.y - p.y * q.x;
    dst->x = cx;
    dst->y = cy;
    dst->z = cz;
}

float Vec3::distance(const Vec3& v) const { return std::sqrt(distanceSquared(v)); }

float Vec3::distanceSquared(const Vec3& v) const {
    const float dx = v.x - x;
    const float dy = v.y - y;
    const float dz = v.z - z;
    return dx * dx + dy * dy + dz * dz;
}

float Vec3::length() const { return std::sqrt(x * x + y * y + z * z); }

void Vec3::normalize() {
    const float n = x * x + y * y + z * z;
    if (n == 1.0f) {
        return;
    }
    const float r = std::sqrt(n);
    // The root of even the smallest positive float is about 3.7e-23, so this return is taken only
    // when n is 0, including when tiny squares underflow.
    if (r < 2e-37f) {
        return;
    }
    const float f = 1.0f / r;
    x *= f;
    y *= f;
    z *= f;
}

Vec3 Vec3::getNormalized() const {
    Vec3 v(*this);
    v.normalize();
    return v;
}

void Vec3::smooth(const Vec3& target, float elapsedTime, float responseTime) {
    if (elapsedTime > 0.0f) {
        // With elapsed 0.1 and response 0.3, f is 0.25, a quarter of the remaining gap; a response
        // of 0 gives f = 1, the whole gap.
        const float f = elapsedTime / (responseTime + elapsedTime);
        x = (target.x - x) * f + x;
        y = (target.y - y) * f + y;
        z = (target.z - z) * f + z;
    }
}

}  // namespace stage2d
