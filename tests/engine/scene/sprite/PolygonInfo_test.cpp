/*
 * Exercises the buffer ownership of PolygonInfo along with its counts, shared index table and
 * area. ownedSquare supplies a heap-allocated mesh, while the borrowing cases point at quads on
 * the stack, so a wrong free or a missed one shows up at run time and not just in an expectation.
 * Copies must end up with buffers of their own whether their source owned or borrowed its mesh.
 */
#include "scene/sprite/PolygonInfo.h"

#include <gtest/gtest.h>

namespace stage2d {
namespace {

V3F_C4B_T2F vertexAt(float x, float y) {
    V3F_C4B_T2F v{};
    v.vertices = Vec3(x, y, 0);
    return v;
}

// An owning mesh of two triangles over the unit square, optionally with the
// second one wound the other way.
PolygonInfo ownedSquare(bool secondReversed) {
    PolygonInfo info;
    // Both arrays come from new[] and are left to info to free; nothing in this test file deletes
    // them.
    info.triangles.verts = new V3F_C4B_T2F[4]{vertexAt(0, 0), vertexAt(1, 0), vertexAt(1, 1), vertexAt(0, 1)};
    info.triangles.vertCount = 4;
    // Corners 0, 2, 3 turn counter-clockwise and add 0.5 to the area; 0, 3, 2 turn clockwise and
    // take 0.5 away.
    info.triangles.indices =
        secondReversed ? new unsigned short[6]{0, 1, 2, 0, 3, 2} : new unsigned short[6]{0, 1, 2, 0, 2, 3};
    info.triangles.indexCount = 6;
    info.rect = Rect(0, 0, 1, 1);
    info.filename = "square.png";
    return info;
}

TEST(PolygonInfo, SharedQuadIndicesCoverNineQuads) {
    const unsigned short* indices = PolygonInfo::sharedQuadIndices();
    for (int q = 0; q < PolygonInfo::kMaxSharedQuads; ++q) {
        // Each quad has four vertices of its own, so quad 1 expects 4, 5, 6, 7, 6, 5: two
        // triangles sharing the diagonal between b + 1 and b + 2.
        const unsigned short b = static_cast<unsigned short>(4 * q);
        const unsigned short expected[6] = {b,
                                            static_cast<unsigned short>(b + 1),
                                            static_cast<unsigned short>(b + 2),
                                            static_cast<unsigned short>(b + 3),
                                            static_cast<unsigned short>(b + 2),
                                            static_cast<unsigned short>(b + 1)};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(indices[6 * q + k], expected[k]) << "quad " << q << " index " << k;
    }
}

TEST(PolygonInfo, CopiesAreDeepAndOwning) {
    PolygonInfo source = ownedSquare(false);
    PolygonInfo copy(source);
    EXPECT_TRUE(copy.isVertsOwner);
    // Were either buffer shared, both owners would free it.
    EXPECT_NE(copy.triangles.verts, source.triangles.verts);
    EXPECT_NE(copy.triangles.indices, source.triangles.indices);
    EXPECT_EQ(copy.getVertCount(), 4u);
    EXPECT_EQ(copy.getTrianglesCount(), 2u);
    EXPECT_EQ(copy.triangles.indices[5], 3);
    EXPECT_EQ(copy.triangles.verts[2].vertices, Vec3(1, 1, 0));
    EXPECT_EQ(copy.getFilename(), "square.png");
    EXPECT_TRUE(copy.getRect().equals(Rect(0, 0, 1, 1)));

    // A copy of a borrowed quad owns its own buffers: changing the quad later
    // leaves the copy as it was.
    V3F_C4B_T2F_Quad quad{};
    // br is the quad's fourth vertex in memory, so it is read back below as verts[3].
    quad.br.vertices = Vec3(7, 8, 0);
    PolygonInfo borrowed;
    borrowed.setQuad(&quad);
    PolygonInfo assigned;
    assigned = borrowed;
    quad.br.vertices = Vec3(0, 0, 0);
    EXPECT_TRUE(assigned.isVertsOwner);
    EXPECT_EQ(assigned.triangles.verts[3].vertices, Vec3(7, 8, 0));
    // An owning copy that kept pointing at the shared table would free it for everyone.
    EXPECT_NE(assigned.triangles.indices, PolygonInfo::sharedQuadIndices());

    // Assigning over an owning mesh frees the old buffers (the leak checker
    // sees it), and self-assignment keeps the buffers.
    const V3F_C4B_T2F* before = assigned.triangles.verts;
    PolygonInfo& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.triangles.verts, before);
    assigned = source;
    EXPECT_EQ(assigned.getVertCount(), 4u);
}

TEST(PolygonInfo, BorrowedBuffersAreNeverFreed) {
    // The quads live on the stack: freeing them would be caught at once.
    V3F_C4B_T2F_Quad quads[PolygonInfo::kMaxSharedQuads + 1]{};
    // Starting from an owning mesh makes the first setQuads release heap buffers; the later passes
    // replace borrowed ones.
    PolygonInfo info = ownedSquare(false);
    struct Case {
        int quads;
        int expectedVerts;
        int expectedIndices;
    };
    // Ten quads are cut to the nine the index table covers, 9 * 4 = 36 vertices and 9 * 6 = 54
    // indices, and a negative count acts as zero. The vertex pointer is set even when the count is
    // zero.
    for (const Case& c : {Case{1, 4, 6}, Case{9, 36, 54}, Case{10, 36, 54}, Case{0, 0, 0}, Case{-3, 0, 0}}) {
        SCOPED_TRACE(c.quads);
        info.setQuads(quads, c.quads);
        EXPECT_FALSE(info.isVertsOwner);
        EXPECT_EQ(info.triangles.verts, &quads[0].tl);
        EXPECT_EQ(info.triangles.indices, PolygonInfo::sharedQuadIndices());
        EXPECT_EQ(info.triangles.vertCount, c.expectedVerts);
        EXPECT_EQ(info.triangles.indexCount, c.expectedIndices);
    }
    TrianglesCommand::Triangles record{&quads[0].tl, nullptr, 3, 0};
    info.setTriangles(record);
    EXPECT_EQ(info.getVertCount(), 3u);
    // Releasing a borrowed mesh must leave its pointers alone as well as its memory.
    info.releaseVertsAndIndices();
    EXPECT_EQ(info.triangles.verts, &quads[0].tl);
}

TEST(PolygonInfo, AreaIsTheSignedSumOfTheTriangles) {
    EXPECT_FLOAT_EQ(ownedSquare(false).getArea(), 1.0f);
    EXPECT_FLOAT_EQ(ownedSquare(true).getArea(), 0.0f);
    PolygonInfo empty;
    EXPECT_EQ(empty.getArea(), 0.0f);
    // A trailing partial triangle is not read.
    PolygonInfo partial = ownedSquare(false);
    // Five indices hold one whole triangle (5 / 3 = 1), so only the first half of the square
    // counts.
    partial.triangles.indexCount = 5;
    EXPECT_FLOAT_EQ(partial.getArea(), 0.5f);
    EXPECT_EQ(partial.getTrianglesCount(), 1u);
}

}  // namespace
}  // namespace stage2d
