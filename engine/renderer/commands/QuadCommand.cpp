/*
 * Turns a run of quads into an indexed-triangles command without building indices for each one.
 * Every init ends up in prepare, which clamps the quad count and calls reIndex when this command
 * has not yet been prepared for that many indices; only then are the quads handed to
 * TrianglesCommand::init with the current shared array. The array pointer and its capacity are
 * process-wide and unlocked, so all of this has to stay on one thread.
 */
#include "renderer/commands/QuadCommand.h"
#include "foundation/base/NumberConversions.h"

#include <algorithm>
#include <new>

#include "foundation/base/Log.h"
#include "renderer/gl/GLTexture.h"

namespace stage2d {
namespace {

uint16_t* allocateIndices(std::size_t count) { return new (std::nothrow) uint16_t[count]; }

QuadCommand::IndexAllocator g_allocator = allocateIndices;
uint16_t* g_sharedIndices = nullptr;
int g_sharedCapacity = -1;

}  // namespace

// Shared arrays are freed with delete[], directly or through a unique_ptr, so a custom allocator
// must return memory obtained with new[].
void QuadCommand::setIndexAllocator(IndexAllocator allocator) { g_allocator = allocator ? allocator : allocateIndices; }

const uint16_t* QuadCommand::sharedIndices() { return g_sharedIndices; }
int QuadCommand::sharedIndexCapacity() { return g_sharedCapacity; }

void QuadCommand::releaseSharedIndices() {
    delete[] g_sharedIndices;
    g_sharedIndices = nullptr;
    g_sharedCapacity = -1;
}

QuadCommand::~QuadCommand() = default;

bool QuadCommand::reIndex(int indicesCount) {
    // The first array gets at least 2048 * 1.25 = 2560 indices, room for 426 quads, even if the
    // first command is empty.
    if (g_sharedCapacity == -1) {
        indicesCount = std::max(indicesCount, 2048);
    }
    if (indicesCount > g_sharedCapacity) {
        // The extra quarter leaves room for slightly larger commands: 1000 quads need 6000 indices
        // and get 7500. The cap never falls below the request, which prepare limits to 10922 * 6 =
        // 65532.
        indicesCount = std::min(saturateToInt32(static_cast<double>(indicesCount) * 1.25), kMaxIndices);
        uint16_t* grown = g_allocator(static_cast<std::size_t>(indicesCount));
        if (!grown) {
            log("QuadCommand: could not allocate %d quad indices; keeping the %d there are", indicesCount,
                std::max(g_sharedCapacity, 0));
            return false;
        }
        if (g_sharedIndices) {
            _ownedIndices.emplace_back(g_sharedIndices);
        }
        g_sharedIndices = grown;
        g_sharedCapacity = indicesCount;
    }
    // The pattern depends only on q, so refilling an array that did not grow rewrites the values
    // earlier commands already use. The highest corner is 10921 * 4 + 3 = 43687, which fits
    // uint16_t.
    for (int q = 0; q < g_sharedCapacity / 6; ++q) {
        const auto corner = static_cast<uint16_t>(q * 4);
        uint16_t* at = g_sharedIndices + q * 6;
        at[0] = corner;
        at[1] = static_cast<uint16_t>(corner + 1);
        at[2] = static_cast<uint16_t>(corner + 2);
        at[3] = static_cast<uint16_t>(corner + 3);
        at[4] = static_cast<uint16_t>(corner + 2);
        at[5] = static_cast<uint16_t>(corner + 1);
    }
    _indexSize = indicesCount;
    return true;
}

void QuadCommand::prepare(ssize_t& quadCount) {
    if (quadCount < 0) {
        quadCount = 0;
    }
    if (quadCount > kMaxQuads) {
        log("QuadCommand: %zd quads exceed the %d one command can index; drawing the first %d",
            static_cast<ssize_t>(quadCount), kMaxQuads, kMaxQuads);
        quadCount = kMaxQuads;
    }
    if (quadCount * 6 > _indexSize && !reIndex(static_cast<int>(quadCount * 6))) {
        // The old array (if any) is all there is: draw only what it covers.
        const ssize_t covered = std::max(g_sharedCapacity, 0) / 6;
        if (quadCount > covered) {
            log("QuadCommand: drawing %zd of %zd quads", covered, static_cast<ssize_t>(quadCount));
            quadCount = covered;
        }
    }
}

void QuadCommand::init(float globalOrder, GLuint textureID, GLProgramState* programState, const BlendFunc& blendType,
                       V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, uint32_t flags) {
    // Has to come before g_sharedIndices is read: growing replaces the array, and the count may
    // come back smaller.
    prepare(quadCount);
    Triangles triangles;
    // The quads are read as one flat vertex array, four consecutive vertices per quad starting at
    // tl.
    triangles.verts = &quads->tl;
    triangles.vertCount = static_cast<int>(quadCount * 4);
    triangles.indices = g_sharedIndices;
    triangles.indexCount = static_cast<int>(quadCount * 6);
    TrianglesCommand::init(globalOrder, textureID, programState, blendType, triangles, modelView, flags);
}

void QuadCommand::init(float globalOrder, GLuint textureID, GLProgramState* programState, const BlendFunc& blendType,
                       V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView) {
    init(globalOrder, textureID, programState, blendType, quads, quadCount, modelView, 0);
}

void QuadCommand::init(float globalOrder, GLTexture* texture, GLProgramState* programState, const BlendFunc& blendType,
                       V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, uint32_t flags) {
    init(globalOrder, texture ? texture->getName() : 0, programState, blendType, quads, quadCount, modelView, flags);
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0;
}

}  // namespace stage2d
