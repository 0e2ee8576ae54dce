/*
 * Keeps the two buffers behind a sprite's mesh and tracks whether they are owned or borrowed.
 * Copying allocates new arrays in copyFrom, while setQuad, setQuads and setTriangles point at
 * memory the caller must keep alive for as long as the mesh uses it. isVertsOwner decides whether
 * a release frees anything, so code that replaces the buffers releases first and changes the flag
 * afterwards.
 */
#include "scene/sprite/PolygonInfo.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "renderer/core/Renderer.h"

namespace stage2d {

namespace {

constexpr int kSharedIndexCount = PolygonInfo::kMaxSharedQuads * 6;

constexpr std::array<unsigned short, kSharedIndexCount> makeSharedQuadIndices() {
    std::array<unsigned short, kSharedIndexCount> indices{};
    for (int q = 0; q < PolygonInfo::kMaxSharedQuads; ++q) {
        // For q = 2 the base is 8 and the slot is 12, which gives the triangles 8, 9, 10 and 11,
        // 10, 9. Both wind the same way, so their areas add up in getArea.
        const auto base = static_cast<unsigned short>(4 * q);
        const int at = 6 * q;
        indices[at + 0] = base;
        indices[at + 1] = static_cast<unsigned short>(base + 1);
        indices[at + 2] = static_cast<unsigned short>(base + 2);
        indices[at + 3] = static_cast<unsigned short>(base + 3);
        indices[at + 4] = static_cast<unsigned short>(base + 2);
        indices[at + 5] = static_cast<unsigned short>(base + 1);
    }
    return indices;
}

// Read-only, but the triangles record points at mutable indices.
std::array<unsigned short, kSharedIndexCount> g_sharedQuadIndices = makeSharedQuadIndices();

}  // namespace

const unsigned short* PolygonInfo::sharedQuadIndices() { return g_sharedQuadIndices.data(); }

PolygonInfo::PolygonInfo(const PolygonInfo& other) { copyFrom(other); }

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other) {
    // Without this test a self-assignment would give up its own arrays and then copy from null
    // pointers.
    if (this != &other) {
        releaseVertsAndIndices();
        copyFrom(other);
    }
    return *this;
}

PolygonInfo::~PolygonInfo() { releaseVertsAndIndices(); }

// Overwrites the pointers without freeing them, so the caller must have released any old buffers
// first.
void PolygonInfo::copyFrom(const PolygonInfo& other) {
    const int vertCount = std::max(other.triangles.vertCount, 0);
    const int indexCount = std::max(other.triangles.indexCount, 0);
    triangles.vertCount = other.triangles.vertCount;
    triangles.indexCount = other.triangles.indexCount;
    triangles.verts = new V3F_C4B_T2F[static_cast<size_t>(vertCount)];
    triangles.indices = new unsigned short[static_cast<size_t>(indexCount)];
    if (vertCount > 0 && other.triangles.verts != nullptr) {
        std::memcpy(triangles.verts, other.triangles.verts, sizeof(V3F_C4B_T2F) * static_cast<size_t>(vertCount));
    }
    if (indexCount > 0 && other.triangles.indices != nullptr) {
        std::memcpy(triangles.indices, other.triangles.indices,
                    sizeof(unsigned short) * static_cast<size_t>(indexCount));
    }
    isVertsOwner = true;
    rect = other.rect;
    filename = other.filename;
}

void PolygonInfo::releaseVertsAndIndices() {
    if (!isVertsOwner) {
        return;
    }
    // A sprite drawn by a script's hand, then given other triangles, has a
    // queued command that points into these: they go once it is drawn.
    Renderer::releaseAfterQueuedCommands([verts = triangles.verts, indices = triangles.indices] {
        delete[] verts;
        delete[] indices;
    });
    // The deferred deletion captured the pointers by value, so clearing them here is harmless to
    // it. A second release then deletes null, which does nothing.
    triangles.verts = nullptr;
    triangles.indices = nullptr;
}

void PolygonInfo::setQuad(V3F_C4B_T2F_Quad* quad) { setQuads(quad, 1); }

void PolygonInfo::setQuads(V3F_C4B_T2F_Quad* quads, int numberOfQuads) {
    releaseVertsAndIndices();
    // A request for 12 quads becomes 9, that is 36 vertices and 54 indices; a request for -1
    // becomes an empty mesh.
    const int count = std::clamp(numberOfQuads, 0, kMaxSharedQuads);
    isVertsOwner = false;
    // The quad's four corners are consecutive vertex records.
    triangles.verts = reinterpret_cast<V3F_C4B_T2F*>(quads);
    triangles.vertCount = 4 * count;
    triangles.indices = g_sharedQuadIndices.data();
    triangles.indexCount = 6 * count;
}

void PolygonInfo::setTriangles(const TrianglesCommand::Triangles& other) {
    releaseVertsAndIndices();
    isVertsOwner = false;
    triangles = other;
}

float PolygonInfo::getArea() const {
    float area = 0.0f;
    const V3F_C4B_T2F* verts = triangles.verts;
    const unsigned short* indices = triangles.indices;
    // One or two indices left over after the last full triangle are ignored. The corners (0,0),
    // (2,0), (0,2) give (0 + 4 + 0) * 0.5 = 2, and the reverse order gives -2.
    for (int i = 0; i + 2 < triangles.indexCount; i += 3) {
        const Vec3& a = verts[indices[i]].vertices;
        const Vec3& b = verts[indices[i + 1]].vertices;
        const Vec3& c = verts[indices[i + 2]].vertices;
        area += (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y)) * 0.5f;
    }
    return area;
}

}  // namespace stage2d
