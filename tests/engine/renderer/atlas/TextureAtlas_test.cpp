/*
 * Exercises quad storage and drawing on a real GL context: how an atlas indexes, edits, resizes
 * and draws its quads, and how the vertex and index buffers below a Primitive take their data.
 * Edit tests tag each quad with a letter in its first vertex, so the order of quads reads as a
 * string. Drawing tests queue a command, render into an 8 by 8 offscreen target and read pixels
 * back. The fixture's texture is shared by the atlases of a test and is released before the base
 * fixture shuts down.
 */
#include <array>
#include <string>
#include <vector>

#include "engine/renderer/core/RendererTest.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/buffers/IndexBuffer.h"
#include "renderer/buffers/Primitive.h"
#include "renderer/buffers/VertexBuffer.h"
#include "renderer/commands/BatchCommand.h"
#include "renderer/commands/PrimitiveCommand.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d {
namespace {

class TextureAtlasTest : public test::RendererTest {
protected:
    // The base set-up has to run first, since creating the texture needs its GL context. The
    // texture comes from new, so the fixture owns one reference, which TearDown gives back while
    // that context still exists.
    void SetUp() override {
        RendererTest::SetUp();
        texture = new Texture2D();
        const uint32_t pixels[16] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        ASSERT_TRUE(texture->initWithData(pixels, sizeof(pixels), PixelFormat::RGBA8888, 4, 4, Size(4, 4)));
    }
    void TearDown() override {
        texture->release();
        RendererTest::TearDown();
    }

    // A quad recognisable by its first vertex's x.
    static V3F_C4B_T2F_Quad tagged(float tag) {
        // The braces zero all other fields, so quads differ in the tag alone.
        V3F_C4B_T2F_Quad quad{};
        quad.tl.vertices.x = tag;
        return quad;
    }
    // Reads the order of the used quads back as text. A slot that was skipped over and never given
    // a quad shows as a zero character.
    static std::string letters(TextureAtlas* atlas) {
        std::string text;
        for (ssize_t i = 0; i < atlas->getTotalQuads(); ++i) {
            text += static_cast<char>(atlas->getQuads()[i].tl.vertices.x);
        }
        return text;
    }
    // Builds an atlas whose quads spell `text`. Updating the index just past the used quads
    // extends their count by one, so after the loop the count equals the text's length. The text
    // must fit the capacity, because an update beyond it is refused.
    TextureAtlas* atlasOf(const std::string& text, ssize_t capacity) {
        TextureAtlas* atlas = TextureAtlas::createWithTexture(texture, capacity);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const V3F_C4B_T2F_Quad quad = tagged(text[i]);
            atlas->updateQuad(&quad, static_cast<ssize_t>(i));
        }
        return atlas;
    }

    Texture2D* texture = nullptr;
};

TEST_F(TextureAtlasTest, IndicesFollowTheQuadPatternForEveryCapacity) {
    TextureAtlas* atlas = TextureAtlas::createWithTexture(texture, 3);
    ASSERT_NE(atlas, nullptr);
    // Three quads of six indices make 18. Quad i uses its four vertices from 4 * i as two
    // triangles, 0 1 2 and 3 2 1, which share the edge between vertices 1 and 2.
    EXPECT_EQ(std::vector<GLushort>(atlas->getIndices(), atlas->getIndices() + 18),
              (std::vector<GLushort>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9}));
    ASSERT_TRUE(atlas->resizeCapacity(TextureAtlas::kMaxCapacity));
    // The last quad the largest atlas holds still fits 16-bit indices.
    const GLushort* last = atlas->getIndices() + (TextureAtlas::kMaxCapacity - 1) * 6;
    // Index 3 of the last quad is 4 * (kMaxCapacity - 1) + 3. For that to be 65535 the capacity
    // must be 16384; one more quad would need vertex 65536, which a GLushort cannot hold.
    EXPECT_EQ(last[3], 65535);
    EXPECT_EQ(last[0], 65532);
    // Growing the capacity adds room, not quads: the count stays 0 until one is written.
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 0>");
}

TEST_F(TextureAtlasTest, CapacitiesBeyondSixteenBitIndicesAreRefused) {
    EXPECT_EQ(TextureAtlas::createWithTexture(texture, TextureAtlas::kMaxCapacity + 1), nullptr);
    TextureAtlas* atlas = atlasOf("PQR", 5);
    // A refused resize has to leave the atlas usable, so both the old capacity and the quads are
    // checked after it.
    EXPECT_FALSE(atlas->resizeCapacity(TextureAtlas::kMaxCapacity + 1));
    EXPECT_EQ(atlas->getCapacity(), 5);
    EXPECT_EQ(letters(atlas), "PQR");
}

TEST_F(TextureAtlasTest, EditsMoveQuadsAsDescribed) {
    struct Case {
        const char* what;
        std::string before;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*edit)(TextureAtlas*);
        std::string after;
    };
    // Static so that the lambdas can name it without a capture.
    static const V3F_C4B_T2F_Quad xy[2] = {tagged('X'), tagged('Y')};
    // Target indices are places in the finished order. Moving 3 to 1 in PQRST lifts S out and
    // shifts Q and R up by one, giving PSQRT. Moving the run of two from 0 to 2 lets R and S slide
    // down and puts P at index 2, giving RSPQT. Shrinking drops quads from the end, and an update
    // past the end fills the gap with zero quads.
    const Case cases[] = {
        {"insert two at 1", "PQR", [](TextureAtlas* a) { a->insertQuads(xy, 1, 2); }, "PXYQR"},
        {"insert one at end", "PQR", [](TextureAtlas* a) { a->insertQuad(&xy[0], 3); }, "PQRX"},
        {"move 3 to 1", "PQRST", [](TextureAtlas* a) { a->insertQuadFromIndex(3, 1); }, "PSQRT"},
        {"move 1 to 3", "PQRST", [](TextureAtlas* a) { a->insertQuadFromIndex(1, 3); }, "PRSQT"},
        {"move run of 2 from 0 to 2", "PQRST", [](TextureAtlas* a) { a->moveQuadsFromIndex(0, 2, 2); }, "RSPQT"},
        {"move run of 2 from 3 to 0", "PQRST", [](TextureAtlas* a) { a->moveQuadsFromIndex(3, 2, 0); }, "STPQR"},
        {"remove two at 1", "PQRS", [](TextureAtlas* a) { a->removeQuadsAtIndex(1, 2); }, "PS"},
        {"remove last", "PQRS", [](TextureAtlas* a) { a->removeQuadAtIndex(3); }, "PQR"},
        {"update past the end", "", [](TextureAtlas* a) { a->updateQuad(&xy[1], 5); }, std::string(5, '\0') + "Y"},
        {"shrink", "PQRSTUVW", [](TextureAtlas* a) { EXPECT_TRUE(a->resizeCapacity(5)); }, "PQRST"},
        {"same capacity", "PQ", [](TextureAtlas* a) { EXPECT_TRUE(a->resizeCapacity(10)); }, "PQ"},
        {"grow keeps quads", "PQ", [](TextureAtlas* a) { EXPECT_TRUE(a->resizeCapacity(40)); }, "PQ"},
        // Refused: they would write past the used quads or the capacity.
        {"insert beyond capacity", "PQRSTUVWXY", [](TextureAtlas* a) { a->insertQuad(&xy[0], 0); }, "PQRSTUVWXY"},
        {"remove past the end", "PQ", [](TextureAtlas* a) { a->removeQuadsAtIndex(1, 2); }, "PQ"},
        {"update beyond capacity", "PQ", [](TextureAtlas* a) { a->updateQuad(&xy[0], 10); }, "PQ"},
    };
    for (const Case& c : cases) {
        // The cases rely on this capacity of 10: a ten-letter text fills the atlas, index 10 is
        // the first one outside it, and resizing to 10 changes nothing.
        TextureAtlas* atlas = atlasOf(c.before, 10);
        atlas->setDirty(false);
        c.edit(atlas);
        EXPECT_EQ(letters(atlas), c.after) << c.what;
    }
}

TEST_F(TextureAtlasTest, DrawingCountsAndShowsTheUsedQuads) {
    TextureAtlas* atlas = TextureAtlas::createWithTexture(texture, 8);
    // Quad 0 covers the left half of the target, quad 1 the right half.
    auto quadOver = [](float x0, float x1, Color4B colour) {
        // The matrix used below is the identity, so positions are given straight in clip space,
        // where -1 to 1 spans the target.
        V3F_C4B_T2F_Quad quad{};
        quad.tl.vertices = Vec3(x0, 1, 0);
        quad.bl.vertices = Vec3(x0, -1, 0);
        quad.tr.vertices = Vec3(x1, 1, 0);
        quad.br.vertices = Vec3(x1, -1, 0);
        for (V3F_C4B_T2F* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
            v->colors = colour;
        }
        return quad;
    };
    const V3F_C4B_T2F_Quad left = quadOver(-1, 0, Color4B(255, 0, 0, 255));
    const V3F_C4B_T2F_Quad right = quadOver(0, 1, Color4B(0, 0, 255, 255));
    atlas->updateQuad(&left, 0);
    atlas->updateQuad(&right, 1);

    renderer->clearDrawStats();
    // Zero quads must issue no draw call at all, so the batch counter stays at 0.
    atlas->drawNumberOfQuads(0, 0);
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
    // The first argument is the number of quads and the second the start. Drawn vertices are
    // counted by index, six per quad, so two quads give 12 and not the 8 corners they store.
    atlas->drawNumberOfQuads(2, 3);
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 12);

    test::OffscreenTarget target(8, 8);
    renderer->clear();
    // The command is queued by address, so it has to stay alive until render() has run.
    BatchCommand batch;
    batch.init(0, program, BlendFunc::DISABLE, atlas, Mat4::IDENTITY);
    EXPECT_EQ(batch.getTextureID(), texture->getName());
    renderer->addCommand(&batch);
    renderer->render();
    // Column 1 lies in the left half of the eight columns and column 6 in the right, both well
    // away from the shared edge at 4.
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 4), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(test::OffscreenTarget::pixel(6, 4), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // Drawing uploads the pending quads, which clears the dirty flag.
    EXPECT_FALSE(atlas->isDirty());
    EXPECT_TRUE(test::noGLError());
}

// An atlas its owner allows past one run of 16-bit indices (a tile layer's)
// draws every quad from its own place, a run at a time, with or without a
// vertex-array object; a batch command may draw only some runs; and a quad
// changed after a draw is uploaded alone and shows at the next.
TEST_F(TextureAtlasTest, AnAtlasAllowedPastOneRunDrawsEveryQuadFromItsOwnPlace) {
    const ssize_t run = TextureAtlas::kMaxCapacity;
    const auto half = [](float x0, float x1, Color4B colour) {
        V3F_C4B_T2F_Quad quad{};
        quad.tl.vertices = Vec3(x0, 1, 0);
        quad.bl.vertices = Vec3(x0, -1, 0);
        quad.tr.vertices = Vec3(x1, 1, 0);
        quad.br.vertices = Vec3(x1, -1, 0);
        for (V3F_C4B_T2F* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) v->colors = colour;
        return quad;
    };
    const std::array<uint8_t, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    // Lets one test take both drawing paths on the same machine by answering the vertex-array
    // question itself.
    struct VaoChoice : GLEnvironment {
        bool vao = true;
        bool supportsShareableVAO() const override { return vao; }
    } environment;
    setGLEnvironment(&environment);
    // Uninstalled before the local environment goes, also when an assertion
    // ends the test early: the next test would call into this stack frame.
    struct Uninstall {
        // Locals are destroyed in reverse order, so being declared after `environment` makes this
        // run while that object still exists.
        ~Uninstall() { setGLEnvironment(nullptr); }
    } uninstall;
    for (const bool vao : {true, false}) {
        SCOPED_TRACE(vao ? "with a vertex-array object" : "without");
        // Set before the atlas is created, so its buffers and its draws see the same answer.
        environment.vao = vao;
        TextureAtlas* atlas = TextureAtlas::createWithTexture(texture, 10);
        ASSERT_NE(atlas, nullptr);
        EXPECT_FALSE(atlas->resizeCapacity(run + 1));  // not allowed yet
        // Raises the limit only; the capacity stays at 10 until the resize below asks for more.
        atlas->setMaxCapacity(3 * run);
        EXPECT_EQ(atlas->getMaxCapacity(), 3 * run);
        EXPECT_FALSE(atlas->resizeCapacity(3 * run + 1));
        // Two full runs and ten quads, so the atlas reaches into a third run.
        ASSERT_TRUE(atlas->resizeCapacity(2 * run + 10));
        const V3F_C4B_T2F_Quad left = half(-1, 0, Color4B(255, 0, 0, 255));
        const V3F_C4B_T2F_Quad right = half(0, 1, Color4B(0, 0, 255, 255));
        // This quad starts at vertex 4 * (16384 + 5) = 65556. Cut to 16 bits that would be 20, the
        // start of quad 5, so red shows only if the run's own offset is applied. The quad at 2 *
        // run + 1 checks the third run in the same way.
        atlas->updateQuad(&left, run + 5);
        atlas->updateQuad(&right, 2 * run + 1);

        test::OffscreenTarget target(8, 8);
        // Clears, draws once and returns the left and right pixels. Null ranges draw the whole
        // atlas. The vector is passed by pointer and has to live until the call returns.
        const auto draw = [&](const std::vector<QuadRange>* ranges) {
            renderer->clear();
            BatchCommand batch;
            batch.init(0, program, BlendFunc::DISABLE, atlas, Mat4::IDENTITY);
            batch.setRanges(ranges);
            renderer->addCommand(&batch);
            renderer->render();
            return std::array<std::array<uint8_t, 4>, 2>{test::OffscreenTarget::pixel(1, 4),
                                                         test::OffscreenTarget::pixel(6, 4)};
        };
        EXPECT_EQ(draw(nullptr), (std::array<std::array<uint8_t, 4>, 2>{red, blue}));
        // A range is a start and a count. The first covers run to run + 5 and so ends on the left
        // quad; the second starts just after the right quad at 2 * run + 1, which leaves that half
        // black.
        const std::vector<QuadRange> leftOnly = {{run, 6}, {2 * run + 2, 3}};
        EXPECT_EQ(draw(&leftOnly), (std::array<std::array<uint8_t, 4>, 2>{red, black}));

        const V3F_C4B_T2F_Quad greenLeft = half(-1, 0, Color4B(0, 255, 0, 255));
        atlas->updateQuad(&greenLeft, run + 5);
        // This range crosses two run borders and has to be split in three: 2 quads at the end of
        // the first run, all 16384 of the second and 8 of the third. Both coloured quads lie
        // inside it.
        const std::vector<QuadRange> across = {{run - 2, run + 10}};
        EXPECT_EQ(draw(&across), (std::array<std::array<uint8_t, 4>, 2>{green, blue}));
        EXPECT_FALSE(atlas->isDirty());
        EXPECT_TRUE(test::noGLError());
    }
}

TEST_F(TextureAtlasTest, BuffersClampTheirUpdatesAndPrimitivesDrawTheirRange) {
    VertexBuffer* vertices = VertexBuffer::create(sizeof(V3F_C4B_T2F), 10);
    ASSERT_NE(vertices, nullptr);
    // A vertex size of zero or an element count of zero yields no buffer.
    EXPECT_EQ(VertexBuffer::create(0, 10), nullptr);
    EXPECT_EQ(IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 0), nullptr);

    struct Case {
        int begin;
        int count;
        std::vector<int> written;  // vertex slots whose x became the value 1
    };
    // A negative start becomes 0 and keeps its count, so -3 with 4 writes slots 0 to 3. A count
    // that runs over the end is cut: from 8 there is room for 2 of the 5.
    const Case cases[] = {{-3, 4, {0, 1, 2, 3}}, {8, 5, {8, 9}}, {2, 1, {2}}};
    for (const Case& c : cases) {
        std::vector<V3F_C4B_T2F> zeros(10);
        // Every slot is zeroed first, so a 1 found later was written by this case.
        ASSERT_TRUE(vertices->updateVertices(zeros.data(), 10, 0));
        std::vector<V3F_C4B_T2F> ones(static_cast<std::size_t>(c.count));
        for (auto& v : ones) {
            v.vertices.x = 1;
        }
        // A clamped update still counts as a success.
        EXPECT_TRUE(vertices->updateVertices(ones.data(), c.count, c.begin));
        std::vector<V3F_C4B_T2F> back(10);
        // Reads the buffer back from GL, so the check covers what was really uploaded.
        glBindBuffer(GL_ARRAY_BUFFER, vertices->getVBO());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(V3F_C4B_T2F) * 10, back.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        std::vector<int> written;
        for (int i = 0; i < 10; ++i) {
            if (back[static_cast<std::size_t>(i)].vertices.x == 1) {
                written.push_back(i);
            }
        }
        EXPECT_EQ(written, c.written) << c.begin << " " << c.count;
    }
    EXPECT_FALSE(vertices->updateVertices(nullptr, 1, 0));
    // The address merely serves as a non-null pointer, so it is the zero count that gets the call
    // refused.
    EXPECT_FALSE(vertices->updateVertices(&cases, 0, 0));

    IndexBuffer* indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, 6);
    // The size is in bytes: six indices of four bytes.
    EXPECT_EQ(indices->getSize(), 24);

    // Two streams in one buffer; replacing one keeps one entry and the buffer alive once.
    VertexData* data = VertexData::create();
    VertexStreamAttribute position{false, 0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 3};
    // The colour starts 12 bytes into a vertex, after the three position floats.
    VertexStreamAttribute colour{true, 12, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4};
    const unsigned before = vertices->getReferenceCount();
    ASSERT_TRUE(data->setStream(vertices, position));
    ASSERT_TRUE(data->setStream(vertices, colour));
    ASSERT_TRUE(data->setStream(vertices, colour));
    EXPECT_EQ(data->getVertexStreamCount(), 2);
    // Each stream entry holds one reference to its buffer. Three calls leave two entries, so
    // replacing the colour stream must let go of the reference it held before.
    EXPECT_EQ(vertices->getReferenceCount(), before + 2);
    EXPECT_FALSE(data->setStream(nullptr, colour));

    // A full-target quad as two triangles, drawn from index 3 on: only the second triangle shows.
    V3F_C4B_T2F corners[4]{};
    const float xy[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        corners[i].vertices = Vec3(xy[i][0], xy[i][1], 0);
        corners[i].colors = Color4B(0, 255, 0, 255);
    }
    ASSERT_TRUE(vertices->updateVertices(corners, 4, 0));
    const uint32_t quadIndices[6] = {0, 1, 2, 3, 2, 1};
    ASSERT_TRUE(indices->updateIndices(quadIndices, 6, 0));
    Primitive* primitive = Primitive::create(data, indices, GL_TRIANGLES);
    ASSERT_NE(primitive, nullptr);
    EXPECT_EQ(Primitive::create(nullptr, indices, GL_TRIANGLES), nullptr);
    // Skips the three indices of the first triangle, 0 1 2, and leaves 3 2 1.
    primitive->setStart(3);
    primitive->setCount(3);

    GLProgramState* colourState = GLProgramState::create(
        GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    test::OffscreenTarget target(8, 8);
    renderer->clear();
    renderer->clearDrawStats();
    PrimitiveCommand command;
    command.init(0, 0, colourState, BlendFunc::DISABLE, primitive, Mat4::IDENTITY);
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 3);
    // Triangle 3, 2, 1 is the lower right half.
    EXPECT_EQ(test::OffscreenTarget::pixel(6, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // Rows count from the bottom, so this pixel is at the upper left, inside the skipped triangle,
    // and keeps the clear colour.
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 6), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_TRUE(test::noGLError());
}

}  // namespace
}  // namespace stage2d
