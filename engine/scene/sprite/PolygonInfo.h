#pragma once

#include <string>

#include "foundation/base/Types.h"
#include "foundation/math/Rect.h"
#include "renderer/commands/TrianglesCommand.h"

namespace stage2d {

// The mesh a sprite draws: vertices (position, colour, texture coordinates),
// 16-bit triangle indices into them, the image rectangle they cover and the
// image's file name. It either owns its two buffers (traced polygon meshes,
// copies) or borrows them (a sprite's quad or nine-slice grid): only owned
// buffers are freed. Copies are always deep and owning.
class PolygonInfo {
public:
    // Quads the shared index list covers (a nine-slice grid).
    static constexpr int kMaxSharedQuads = 9;

    PolygonInfo() = default;
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Borrows one quad (corners top-left, bottom-left, top-right,
    // bottom-right) and the shared index list.
    void setQuad(V3F_C4B_T2F_Quad* quad);
    // Borrows `numberOfQuads` consecutive quads, 1 to kMaxSharedQuads; a count
    // outside that range is clamped to 0..kMaxSharedQuads so the indices never run past the
    // shared list (none gives an empty mesh).
    void setQuads(V3F_C4B_T2F_Quad* quads, int numberOfQuads);
    // Borrows the record's buffers and takes its counts.
    void setTriangles(const TrianglesCommand::Triangles& triangles);

    // Frees owned buffers (borrowed ones are left alone); the counts stay.
    void releaseVertsAndIndices();

    unsigned int getVertCount() const { return static_cast<unsigned int>(triangles.vertCount); }
    unsigned int getTrianglesCount() const { return static_cast<unsigned int>(triangles.indexCount / 3); }
    // The signed sum of the triangles' areas: opposite windings cancel.
    float getArea() const;

    const Rect& getRect() const { return rect; }
    void setRect(const Rect& r) { rect = r; }
    const std::string& getFilename() const { return filename; }
    void setFilename(const std::string& name) { filename = name; }

    // The process-wide read-only index list: six indices per quad for nine
    // quads (4q, 4q+1, 4q+2, 4q+3, 4q+2, 4q+1).
    static const unsigned short* sharedQuadIndices();

    TrianglesCommand::Triangles triangles;
    bool isVertsOwner = true;
    Rect rect;
    std::string filename;

private:
    void copyFrom(const PolygonInfo& other);
};

}  // namespace stage2d
