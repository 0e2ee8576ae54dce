/*
 * Checks what render commands work out when they are initialised, without drawing: depth and 3D
 * flag, whole-triangle index counts, material ids and the quad commands' shared index array.
 * Commands read some static state, namely the depth hook, the index allocator and the shared
 * array, so tests that change it put it back. Quad commands use one growing array of indices, and
 * the tests follow it through first use, growth, its upper limit and a failed allocation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "renderer/commands/QuadCommand.h"
#include "renderer/commands/TrianglesCommand.h"

namespace stage2d {
namespace {

TEST(RenderCommandTest, VisitFlagsChooseTwoOrThreeDimensionsAndDepth) {
    // Static because the hook below has no captures, yet each step must change its answer.
    static bool cameraVisits = false;
    // Element 14 of the matrix is the z translation, so the depth expected is the 7 or 3 the
    // matrix was made with. The return value tells whether a camera is visiting; when it is false
    // the depth written here must be ignored.
    RenderCommand::setDepthInView([](const Mat4& modelView, float* depth) {
        *depth = modelView.m[14];
        return cameraVisits;
    });
    Mat4 at7;
    Mat4::createTranslation(0, 0, 7, &at7);
    Mat4 at3;
    Mat4::createTranslation(0, 0, 3, &at3);
    TrianglesCommand command;
    struct Step {
        bool camera;
        uint32_t flags;
        const Mat4* modelView;
        bool is3D;
        float depth;
    };
    // In order on one command: a 3D init without a camera keeps the depth it had.
    const Step steps[] = {{true, kVisitFlagRenderAs3D, &at7, true, 7},
                          {false, kVisitFlagRenderAs3D, &at3, true, 7},
                          {false, 0, &at3, false, 0},
                          {true, kVisitFlagRenderAs3D | 1u, &at3, true, 3}};
    for (const Step& s : steps) {
        cameraVisits = s.camera;
        command.init(2.5f, 0u, nullptr, BlendFunc::DISABLE, {}, *s.modelView, s.flags);
        EXPECT_EQ(command.is3D(), s.is3D);
        EXPECT_EQ(command.getDepth(), s.depth);
        EXPECT_EQ(command.getGlobalOrder(), 2.5f);
    }
    // The hook is shared by all commands and would otherwise stay installed for later tests.
    RenderCommand::setDepthInView(nullptr);
}

TEST(TrianglesCommandTest, IndexCountsAreCutToWholeTriangles) {
    for (auto [given, kept] : {std::pair{7, 6}, {2, 0}, {9, 9}, {0, 0}}) {
        TrianglesCommand command;
        // The last two numbers are the vertex and index counts. Of 7 indices 6 are kept, and 2
        // cannot form a triangle, so none are.
        command.init(0, 1, nullptr, BlendFunc::DISABLE, {nullptr, nullptr, 4, given}, Mat4::IDENTITY);
        EXPECT_EQ(command.getIndexCount(), kept) << given;
    }
}

TEST(TrianglesCommandTest, MaterialIdsFollowTextureBlendAndProgramState) {
    // Made-up addresses that point at no object: they serve as two distinct identities and must
    // not be dereferenced.
    auto* stateA = reinterpret_cast<GLProgramState*>(0x1000);
    auto* stateB = reinterpret_cast<GLProgramState*>(0x2000);
    // A new command for each call, so equal ids come from equal inputs and not from an id kept by
    // the object.
    auto idOf = [](GLuint texture, BlendFunc blend, GLProgramState* state) {
        TrianglesCommand command;
        command.init(0, texture, state, blend, {}, Mat4::IDENTITY);
        return command.getMaterialID();
    };
    const uint32_t base = idOf(5, BlendFunc::ALPHA_PREMULTIPLIED, stateA);
    EXPECT_EQ(base, idOf(5, BlendFunc::ALPHA_PREMULTIPLIED, stateA));
    EXPECT_NE(base, idOf(6, BlendFunc::ALPHA_PREMULTIPLIED, stateA));
    EXPECT_NE(base, idOf(5, BlendFunc::ALPHA_NON_PREMULTIPLIED, stateA));
    EXPECT_NE(base, idOf(5, BlendFunc{1, 1}, stateA));
    EXPECT_NE(base, idOf(5, BlendFunc::ALPHA_PREMULTIPLIED, stateB));

    // Re-initialising keeps the id unless one of the four changes.
    TrianglesCommand command;
    command.init(0, 5, stateA, BlendFunc::ALPHA_PREMULTIPLIED, {}, Mat4::IDENTITY);
    Mat4 moved;
    Mat4::createTranslation(3, 0, 0, &moved);
    // Global order and matrix change here, but neither is part of the material id.
    command.init(9, 5, stateA, BlendFunc::ALPHA_PREMULTIPLIED, {}, moved);
    EXPECT_EQ(command.getMaterialID(), base);
    command.init(9, 5, stateA, BlendFunc{1, 1}, {}, moved);
    EXPECT_NE(command.getMaterialID(), base);
}

class QuadCommandTest : public ::testing::Test {
protected:
    // The index array outlives the commands, so each test starts by dropping what an earlier one
    // left.
    void SetUp() override { QuadCommand::releaseSharedIndices(); }
    void TearDown() override {
        QuadCommand::setIndexAllocator(nullptr);
        QuadCommand::releaseSharedIndices();
    }
    // Larger than kMaxQuads, so the test that asks for too many quads still passes a real array of
    // that length.
    std::vector<V3F_C4B_T2F_Quad> quads = std::vector<V3F_C4B_T2F_Quad>(QuadCommand::kMaxQuads + 10);
};

TEST_F(QuadCommandTest, TheSharedIndexArrayGrowsAndKeepsTheQuadPattern) {
    QuadCommand first;
    first.init(0, 1, nullptr, BlendFunc::DISABLE, quads.data(), 10, Mat4::IDENTITY);
    // Ten quads need 60 indices, but the first array has a minimum of 2560. The command that made
    // it reports that whole size, while the second, which finds it ready, reports its own 60.
    EXPECT_EQ(QuadCommand::sharedIndexCapacity(), 2560);
    EXPECT_EQ(first.getIndexSize(), 2560);
    EXPECT_EQ(first.getIndexCount(), 60);
    EXPECT_EQ(first.getVertexCount(), 40);
    const uint16_t* shared = QuadCommand::sharedIndices();
    EXPECT_EQ(std::vector<uint16_t>(shared, shared + 12), (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
    // The last whole quad of the array follows the same pattern.
    const int last = 2560 / 6 - 1;
    EXPECT_EQ(shared[last * 6 + 4], last * 4 + 2);

    QuadCommand second;
    second.init(0, 1, nullptr, BlendFunc::DISABLE, quads.data(), 10, Mat4::IDENTITY);
    EXPECT_EQ(QuadCommand::sharedIndices(), shared);
    EXPECT_EQ(second.getIndexSize(), 60);

    {
        QuadCommand grower;
        grower.init(0, 1, nullptr, BlendFunc::DISABLE, quads.data(), 500, Mat4::IDENTITY);
        // 500 quads need 3000 indices, and the array grows to a quarter more than that.
        EXPECT_EQ(QuadCommand::sharedIndexCapacity(), 3750);
        // The first command still points into the old array, which stays alive
        // (the sanitizer build would report a read of freed memory).
        EXPECT_EQ(first.getIndices(), shared);
        EXPECT_EQ(first.getIndices()[11], 5);
        // Entry 2999 is the sixth index of quad 499: 499 * 4 + 1 = 1997.
        EXPECT_EQ(grower.getIndices()[2999], 1997);
    }
}

TEST_F(QuadCommandTest, QuadCountsBeyondOneArrayAreCut) {
    QuadCommand command;
    command.init(0, 1, nullptr, BlendFunc::DISABLE, quads.data(), QuadCommand::kMaxQuads + 5, Mat4::IDENTITY);
    EXPECT_EQ(command.getIndexCount(), QuadCommand::kMaxQuads * 6);
    EXPECT_EQ(command.getVertexCount(), QuadCommand::kMaxQuads * 4);
    EXPECT_EQ(QuadCommand::sharedIndexCapacity(), QuadCommand::kMaxIndices);
}

TEST_F(QuadCommandTest, AFailedGrowthKeepsTheOldArray) {
    QuadCommand small;
    small.init(0, 1, nullptr, BlendFunc::DISABLE, quads.data(), 10, Mat4::IDENTITY);
    const uint16_t* old = QuadCommand::sharedIndices();
    // Makes every later growth fail; TearDown restores the default allocator.
    QuadCommand::setIndexAllocator([](std::size_t) -> uint16_t* { return nullptr; });

    QuadCommand big;
    big.init(0, 1, nullptr, BlendFunc::DISABLE, quads.data(), 1000, Mat4::IDENTITY);
    EXPECT_EQ(QuadCommand::sharedIndices(), old);
    EXPECT_EQ(QuadCommand::sharedIndexCapacity(), 2560);
    // Only the quads the old array can index are drawn.
    EXPECT_EQ(big.getIndexCount(), 2556);
    EXPECT_EQ(big.getIndices(), old);

    // With no array at all nothing is drawn.
    QuadCommand::releaseSharedIndices();
    QuadCommand none;
    none.init(0, 1, nullptr, BlendFunc::DISABLE, quads.data(), 3, Mat4::IDENTITY);
    EXPECT_EQ(none.getIndexCount(), 0);
    EXPECT_EQ(none.getVertexCount(), 0);
}

}  // namespace
}  // namespace stage2d
