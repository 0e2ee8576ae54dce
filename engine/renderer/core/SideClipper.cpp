#include "renderer/core/SideClipper.h"

#include <algorithm>
#include <cstring>

namespace stage2d {
namespace {

bool sameColour(const Color4B& a, const Color4B& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

float lerp(float a, float b, float t) { return a + t * (b - a); }

}  // namespace

bool SideClipper::markVertices(const Mat4& projection, const V3F_C4B_T2F* vertices, std::size_t count) {
    _projection = projection;
    count = std::min(count, _marks.size());
    const float* m = projection.m;
    // Only the sides: the near and far planes stay the driver's, and clipping
    // against the four sides alone is sound also for points behind the eye
    // (no point with w < 0 is inside both sides of an axis).
    const float x0 = m[0], x1 = m[4], x2 = m[8], x3 = m[12];
    const float y0 = m[1], y1 = m[5], y2 = m[9], y3 = m[13];
    const float w0 = m[3], w1 = m[7], w2 = m[11], w3 = m[15];
    std::uint8_t* marks = _marks.data();
    std::uint8_t any = 0;
    // Four vertices at a time in vectors (the compiler's vector extension);
    // the last block repeats the last vertex.
    using Floats = float __attribute__((vector_size(16)));
    using Masks = int __attribute__((vector_size(16)));
    for (std::size_t i = 0; i < count; i += 4) {
        const std::size_t last = count - 1;
        const Vec3& a = vertices[i].vertices;
        const Vec3& b = vertices[std::min(i + 1, last)].vertices;
        const Vec3& c = vertices[std::min(i + 2, last)].vertices;
        const Vec3& d = vertices[std::min(i + 3, last)].vertices;
        const Floats px = {a.x, b.x, c.x, d.x};
        const Floats py = {a.y, b.y, c.y, d.y};
        const Floats pz = {a.z, b.z, c.z, d.z};
        const Floats x = x0 * px + x1 * py + x2 * pz + x3;
        const Floats y = y0 * px + y1 * py + y2 * pz + y3;
        const Floats w = w0 * px + w1 * py + w2 * pz + w3;
        const Masks inside = (x <= w) & (-w <= x) & (y <= w) & (-w <= y);
        // x - x is 0 for a finite x, not a number otherwise.
        const Masks finite = (x - x == 0) & (y - y == 0) & (w - w == 0);
        const std::size_t n = std::min<std::size_t>(4, count - i);
        for (std::size_t k = 0; k < n; ++k) {
            const auto mark = static_cast<std::uint8_t>((inside[k] == 0 ? kOutside : 0) | (finite[k] == 0 ? kNotFinite : 0));
            marks[i + k] = mark;
            any |= mark;
        }
    }
    return any != 0;
}

bool SideClipper::clipsTriangle(const GLushort* triangle, const V3F_C4B_T2F* vertices) const {
    if ((_marks[triangle[0]] | _marks[triangle[1]] | _marks[triangle[2]]) != kOutside) {
        return false;
    }
    const Color4B& colour = vertices[triangle[0]].colors;
    return sameColour(colour, vertices[triangle[1]].colors) && sameColour(colour, vertices[triangle[2]].colors);
}

unsigned SideClipper::clipTriangle(const GLushort* triangle, const V3F_C4B_T2F* vertices, Corner* corners) const {
    const float* m = _projection.m;
    Corner buffers[2][kMostCorners];
    Corner* polygon = buffers[0];
    Corner* next = buffers[1];
    unsigned count = 3;
    for (unsigned i = 0; i < 3; ++i) {
        Corner& corner = polygon[i];
        corner.vertex = vertices[triangle[i]];
        corner.source = triangle[i];
        const Vec3& p = corner.vertex.vertices;
        for (int row = 0; row < 4; ++row) {
            corner.clip[row] = m[row] * p.x + m[4 + row] * p.y + m[8 + row] * p.z + m[12 + row];
        }
    }
    constexpr float kKept = 1.0f - kInset;
    // Each side as the axis it bounds and its sign: kept where sign * axis <= kKept * w.
    static constexpr struct {
        int axis;
        float sign;
    } kSides[4] = {{0, 1.0f}, {0, -1.0f}, {1, 1.0f}, {1, -1.0f}};
    for (const auto& side : kSides) {
        unsigned kept = 0;
        for (unsigned i = 0; i < count; ++i) {
            const Corner& from = polygon[i];
            const Corner& to = polygon[(i + 1) % count];
            const float fromDistance = kKept * from.clip[3] - side.sign * from.clip[side.axis];
            const float toDistance = kKept * to.clip[3] - side.sign * to.clip[side.axis];
            if (fromDistance >= 0) {
                next[kept++] = from;
            }
            if ((fromDistance >= 0) != (toDistance >= 0)) {
                // Always from the corner inside towards the one outside: the
                // cut lies near the inside one, however far the other is, and
                // two triangles sharing the edge (walking it in opposite
                // directions) make the same corner, leaving no crack.
                const bool fromInside = fromDistance >= 0;
                const Corner& in = fromInside ? from : to;
                const Corner& out = fromInside ? to : from;
                const float inDistance = fromInside ? fromDistance : toDistance;
                const float outDistance = fromInside ? toDistance : fromDistance;
                const float t = inDistance / (inDistance - outDistance);
                Corner& made = next[kept++];
                for (int row = 0; row < 4; ++row) {
                    made.clip[row] = lerp(in.clip[row], out.clip[row], t);
                }
                made.vertex.vertices.x = lerp(in.vertex.vertices.x, out.vertex.vertices.x, t);
                made.vertex.vertices.y = lerp(in.vertex.vertices.y, out.vertex.vertices.y, t);
                made.vertex.vertices.z = lerp(in.vertex.vertices.z, out.vertex.vertices.z, t);
                made.vertex.colors = in.vertex.colors;
                made.vertex.texCoords.u = lerp(in.vertex.texCoords.u, out.vertex.texCoords.u, t);
                made.vertex.texCoords.v = lerp(in.vertex.texCoords.v, out.vertex.texCoords.v, t);
                made.source = -1;
            }
        }
        std::swap(polygon, next);
        count = kept;
        if (count < 3) {
            return 0;
        }
    }
    std::copy(polygon, polygon + count, corners);
    return count;
}

unsigned SideClipper::clip(const GLushort* indices, std::size_t count, bool clippable, unsigned reserved,
                           Output& out) const {
    unsigned clipped = 0;
    const std::size_t whole = count - count % 3;
    for (std::size_t at = 0; at < count; at += 3) {
        const GLushort* triangle = indices + at;
        const std::size_t left = count - at;
        if (at < whole && clippable && clipsTriangle(triangle, out.vertices) &&
            out.indexCount + kMostIndices + (left - 3) + reserved <= out.indexCapacity &&
            out.vertexCount + kMostCorners <= out.vertexCapacity) {
            Corner corners[kMostCorners];
            const unsigned made = clipTriangle(triangle, out.vertices, corners);
            GLushort numbers[kMostCorners];
            for (unsigned i = 0; i < made; ++i) {
                if (corners[i].source >= 0) {
                    numbers[i] = static_cast<GLushort>(corners[i].source);
                } else {
                    out.vertices[out.vertexCount] = corners[i].vertex;
                    numbers[i] = static_cast<GLushort>(out.vertexCount++);
                }
            }
            ++clipped;
            // A fan from the first corner, each triangle turning as the original did.
            for (unsigned i = 1; i + 1 < made; ++i) {
                out.indices[out.indexCount++] = numbers[0];
                out.indices[out.indexCount++] = numbers[i];
                out.indices[out.indexCount++] = numbers[i + 1];
            }
            continue;
        }
        const std::size_t copied = std::min<std::size_t>(3, left);
        std::memcpy(out.indices + out.indexCount, triangle, sizeof(GLushort) * copied);
        out.indexCount += static_cast<unsigned>(copied);
    }
    return clipped;
}

}  // namespace stage2d
