#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/commands/TrianglesCommand.h"

namespace stage2d {

// Triangles made of whole quads (corners in their stored order), drawn with one
// index array shared by every quad command of the process: quad q uses indices
// 4q, 4q+1, 4q+2, 4q+3, 4q+2, 4q+1. The shared array grows by a quarter at a
// time up to 65536 indices; an array it replaces stays alive with the command
// that grew it, because commands filled earlier in the frame still point into it.
class QuadCommand : public TrianglesCommand {
public:
    // Quads one command can address through the largest shared array.
    static constexpr int kMaxIndices = 65536;
    static constexpr int kMaxQuads = kMaxIndices / 6;

    // Where grown shared arrays come from: null means the allocation failed.
    // Replaceable so that an allocation failure can be provoked.
    using IndexAllocator = uint16_t* (*)(std::size_t count);
    static void setIndexAllocator(IndexAllocator allocator);

    QuadCommand() = default;
    ~QuadCommand() override;

    // More than kMaxQuads quads, or more than a shared array that failed to grow
    // can address, are cut down to what the array covers, with a log line.
    void init(float globalOrder, GLuint textureID, GLProgramState* programState, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, uint32_t flags);
    void init(float globalOrder, GLuint textureID, GLProgramState* programState, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView);
    void init(float globalOrder, GLTexture* texture, GLProgramState* programState, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, uint32_t flags);

    // The number of indices the shared array was last prepared for through this
    // command (-1 before the first init).
    int getIndexSize() const { return _indexSize; }

    // The shared array and its capacity in indices (null and -1 before the first
    // quad command).
    static const uint16_t* sharedIndices();
    static int sharedIndexCapacity();
    // Frees the shared array; only while no quad command points into it (at the
    // end of the process, between independent runs).
    static void releaseSharedIndices();

private:
    // False (with a log line) when a grown array could not be allocated: the old
    // array and capacity stay.
    bool reIndex(int indicesCount);
    void prepare(ssize_t& quadCount);

    int _indexSize = -1;
    std::vector<std::unique_ptr<uint16_t[]>> _ownedIndices;
};

}  // namespace stage2d
