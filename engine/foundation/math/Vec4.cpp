/*
 * Does the four-float vector work that is not inline: colour unpacking, the quaternion angle,
 * clamping, distances and normalising. Clamps, lengths and distances treat w like the other
 * components; angle alone gives it a separate role.
 */
#include "foundation/math/Vec4.h"

#include <cmath>

namespace stage2d {

Vec4 Vec4::fromColor(unsigned int color) {
    return Vec4(static_cast<float>((color >> 24) & 0xFFu) / 255.0f, static_cast<float>((color >> 16) & 0xFFu) / 255.0f,
                static_cast<float>((color >> 8) & 0xFFu) / 255.0f, static_cast<float>(color & 0xFFu) / 255.0f);
}

float Vec4::angle(const Vec4& p, const Vec4& q) {
    // These three are the vector part of conjugate(p) * q, and the dot product is its scalar part.
    // For unit quaternions the result is therefore half the rotation between them: identity
    // against a 90-degree turn about z gives pi/4.
    const float dx = p.w * q.x - p.x * q.w - p.y * q.z + p.z * q.y;
    const float dy = p.w * q.y - p.y * q.w - p.z * q.x + p.x * q.z;
    const float dz = p.w * q.z - p.z * q.w - p.x * q.y + p.y * q.x;
    // The 1e-37 keeps the first argument positive: opposite vectors give pi.
    return std::atan2(std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-37f, dot(p, q));
}

void Vec4::add(const Vec4& p, const Vec4& q, Vec4* dst) {
    dst->x = p.x + q.x;
    dst->y = p.y + q.y;
    dst->z = p.z + q.z;
    dst->w = p.w + q.w;
}

void Vec4::subtract(const Vec4& p, const Vec4& q, Vec4* dst) {
    dst->x = p.x - q.x;
    dst->y = p.y - q.y;
    dst->z = p.z - q.z;
    dst->w = p.w - q.w;
}

void Vec4::clamp(const Vec4& min, const Vec4& max) {
    if (x < min.x) x = min.x;
    if (x > max.x) x = max.x;
    if (y < min.y) y = min.y;
    if (y > max.y) y = max.y;
    if (z < min.z) z = min.z;
    if (z > max.z) z = max.z;
    if (w < min.w) w = min.w;
    if (w > max.w) w = max.w;
}

// dst may be v itself but not min or max: the copy would overwrite that bound before it is read.
void Vec4::clamp(const Vec4& v, const Vec4& min, const Vec4& max, Vec4* dst) {
    *dst = v;
    dst->clamp(min, max);
}

float Vec4::distance(const Vec4& v) const { return std::sqrt(distanceSquared(v)); }

float Vec4::distanceSquared(const Vec4& v) const {
    const float dx = v.x - x;
    const float dy = v.y - y;
    const float dz = v.z - z;
    const float dw = v.w - w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

float Vec4::length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

void Vec4::normalize() {
    const float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f) {
        return;
    }
    const float r = std::sqrt(n);
    if (r < 2e-37f) {
        return;
    }
    // w is scaled along with the rest and counts in the length: (3, 0, 0, 4) has r = 5 and becomes
    // (0.6, 0, 0, 0.8).
    const float f = 1.0f / r;
    x *= f;
    y *= f;
    z *= f;
    w *= f;
}

Vec4 Vec4::getNormalized() const {
    Vec4 v(*this);
    v.normalize();
    return v;
}

}  // namespace stage2d
