/*
 * Computes where an attachment's corners or vertices lie in the world and which part of the atlas
 * page they show. The updateUVs methods depend only on the region and need to run again only when
 * it changes, while computeWorldVertices reads the bone's current world matrix, so the bone must
 * be updated first.
 */
#include "effects/skeleton/runtime/Attachment.h"

#include <cmath>
#include <numbers>

#include "effects/skeleton/runtime/Atlas.h"
#include "effects/skeleton/runtime/Skeleton.h"

namespace stage2d::skeleton {

void RegionAttachment::updateUVs() {
    if (!region) return;
    // Page v grows downwards, world y upwards: the bottom corners take v2.
    const float corners[8] = {region->u,  region->v2, region->u,  region->v,
                              region->u2, region->v,  region->u2, region->v2};
    std::copy(std::begin(corners), std::end(corners), uvs);
}

void RegionAttachment::computeWorldVertices(const Bone& bone, float* out) const {
    // Scale acts on the size before the rotation: width 100 with scaleX 0.5 gives a halfWidth of
    // 25.
    const float halfWidth = width * scaleX / 2, halfHeight = height * scaleY / 2;
    const float radians = rotation * std::numbers::pi_v<float> / 180.0f;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float local[8] = {-halfWidth, -halfHeight, -halfWidth, halfHeight,
                            halfWidth,  halfHeight,  halfWidth,  -halfHeight};
    for (int i = 0; i < 4; ++i) {
        // Turns the corner about the rectangle's centre, then shifts it by x, y. At 90 degrees the
        // corner (-25, -10) becomes (10, -25) before the shift.
        const float lx = x + local[2 * i] * cosine - local[2 * i + 1] * sine;
        const float ly = y + local[2 * i] * sine + local[2 * i + 1] * cosine;
        out[2 * i] = bone.a * lx + bone.b * ly + bone.worldX;
        out[2 * i + 1] = bone.c * lx + bone.d * ly + bone.worldY;
    }
}

void MeshAttachment::updateUVs() {
    uvs.resize(regionUVs.size());
    // Without a region the origin is 0 and the size 1, so uvs equal regionUVs. With u 0.25 and u2
    // 0.375, a regionUV of 0.5 maps to 0.25 + 0.5 * 0.125 = 0.3125.
    const float u = region ? region->u : 0, v = region ? region->v : 0;
    const float width = region ? region->u2 - u : 1, height = region ? region->v2 - v : 1;
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        uvs[i] = u + regionUVs[i] * width;
        uvs[i + 1] = v + regionUVs[i + 1] * height;
    }
}

// The caller's buffer must hold worldVerticesLength() floats.
void MeshAttachment::computeWorldVertices(const Bone& bone, float* out) const {
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
        const float lx = vertices[i], ly = vertices[i + 1];
        out[i] = bone.a * lx + bone.b * ly + bone.worldX;
        out[i + 1] = bone.c * lx + bone.d * ly + bone.worldY;
    }
}

}  // namespace stage2d::skeleton
