#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/core/RendererTest.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/gl/RenderState.h"
#include "support/JoinedText.h"

namespace stage2d {
namespace {

using test::ColouredQuad;
using test::glFlag;
using test::joined;

class RendererDrawTest : public test::RendererTest {};

// A custom command that writes its name into a shared log when it runs.
struct Recorder {
    std::vector<std::string>* log;
    CustomCommand command;
    Recorder(std::vector<std::string>* target, const std::string& name, float order, bool is3D, bool transparent)
        : log(target) {
        command.init(order, Mat4::IDENTITY, is3D ? kVisitFlagRenderAs3D : 0u);
        command.setTransparent(transparent);
        command.func = [target, name] { target->push_back(name); };
    }
};

TEST_F(RendererDrawTest, ListsAreDrawnNegativeOpaqueTransparentZeroPositive) {
    std::vector<std::string> drawn;
    // Added in the reverse of the drawing order.
    Recorder positive(&drawn, "z=2", 2, false, true);
    Recorder zero2D(&drawn, "2D", 0, false, true);
    Recorder transparent(&drawn, "transparent", 0, true, true);
    Recorder opaque(&drawn, "opaque", 0, true, false);
    Recorder negative(&drawn, "z=-1", -1, false, true);
    for (Recorder* r : {&positive, &zero2D, &transparent, &opaque, &negative}) {
        renderer->addCommand(&r->command);
    }
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"z=-1", "opaque", "transparent", "2D", "z=2"}));
    EXPECT_EQ(renderer->getRenderQueue(0).size(), 0);
}

TEST_F(RendererDrawTest, SortingIsStableByOrderAndFarthestFirstByDepth) {
    std::vector<std::string> drawn;
    Recorder a(&drawn, "a(-1)", -1, false, true);
    Recorder b(&drawn, "b(-3)", -3, false, true);
    Recorder c(&drawn, "c(-1)", -1, false, true);
    Recorder d(&drawn, "d(5)", 5, false, true);
    Recorder e(&drawn, "e(1)", 1, false, true);
    Recorder f(&drawn, "f(5)", 5, false, true);
    for (Recorder* r : {&a, &b, &c, &d, &e, &f}) {
        renderer->addCommand(&r->command);
    }
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"b(-3)", "a(-1)", "c(-1)", "e(1)", "d(5)", "f(5)"}));

    // Depths come from the visiting camera the scene installs.
    static float nextDepth = 0;
    RenderCommand::setDepthInView([](const Mat4&, float* depth) {
        *depth = nextDepth;
        return true;
    });
    drawn.clear();
    std::vector<std::unique_ptr<Recorder>> meshes;
    for (float depth : {2.0f, 9.0f, 2.0f, 5.0f}) {
        nextDepth = depth;
        const std::string name =
            joined({"d", std::to_string(static_cast<int>(depth)), "#", std::to_string(meshes.size())});
        meshes.push_back(std::make_unique<Recorder>(&drawn, name, 0, true, true));
        renderer->addCommand(&meshes.back()->command);
    }
    RenderCommand::setDepthInView(nullptr);
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"d9#1", "d5#3", "d2#0", "d2#2"}));
}

TEST_F(RendererDrawTest, ConsecutiveCommandsOfOneMaterialDrawOnce) {
    struct Case {
        const char* what;
        // Per quad: texture (0 white, 1 other), blend (0 disabled, 1 alpha), state (0, 1), skip batching.
        std::vector<std::array<int, 4>> quads;
        bool customBeforeLast;
        ssize_t draws;
    };
    const Case cases[] = {
        {"three alike", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, false, 1},
        {"custom command between", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, true, 2},
        {"other texture", {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}, false, 3},
        {"other blend", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}}, false, 2},
        {"other program state", {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}, false, 2},
        {"skip batching between", {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}, false, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<ColouredQuad>> quads;
        CustomCommand custom;
        custom.init(0);
        for (std::size_t i = 0; i < c.quads.size(); ++i) {
            const auto& q = c.quads[i];
            quads.push_back(std::make_unique<ColouredQuad>(-1.f, -1.f, 1.f, 1.f, Color4B(255, 255, 255, 255)));
            quads.back()->command.setSkipBatching(q[3] != 0);
            quads.back()->init(0, q[0] ? otherWhite : white, q[2] ? otherState : state,
                               q[1] ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::DISABLE);
            if (c.customBeforeLast && i + 1 == c.quads.size()) {
                renderer->addCommand(&custom);
            }
            renderer->addCommand(&quads.back()->command);
        }
        renderer->clearDrawStats();
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.what;
        EXPECT_EQ(renderer->getDrawnVertices(), static_cast<ssize_t>(6 * c.quads.size())) << c.what;
        EXPECT_TRUE(test::noGLError()) << c.what;
    }
}

TEST_F(RendererDrawTest, ManyBatchesInOneFlushGrowTheBatchTable) {
    // Alternating textures: every command is a batch of its own, past the
    // 500 entries the table starts with (the sanitizer build catches a write
    // past a table that did not grow).
    std::vector<std::unique_ptr<ColouredQuad>> quads;
    for (int i = 0; i < 1200; ++i) {
        quads.push_back(std::make_unique<ColouredQuad>(-1.f, -1.f, 1.f, 1.f, Color4B(255, 255, 255, 255)));
        renderer->addCommand(quads.back()->init(0, i % 2 ? otherWhite : white, state));
    }
    renderer->clearDrawStats();
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1200);
    EXPECT_EQ(renderer->getDrawnVertices(), 1200 * 6);
}

// Triangles of `vertexCount` vertices in one command (the vertices are all at
// the origin, so nothing shows; the counts are what matters).
struct BigTriangles {
    std::vector<V3F_C4B_T2F> vertices;
    std::vector<unsigned short> indices;
    TrianglesCommand command;
    BigTriangles(int vertexCount, GLuint texture, GLProgramState* state)
        : vertices(static_cast<std::size_t>(vertexCount)),
          indices(static_cast<std::size_t>(vertexCount - vertexCount % 3)) {
        for (std::size_t i = 0; i < indices.size(); ++i) {
            indices[i] = static_cast<unsigned short>(i);
        }
        command.init(0, texture, state, BlendFunc::DISABLE,
                     {vertices.data(), indices.data(), vertexCount, static_cast<int>(indices.size())}, Mat4::IDENTITY);
    }
};

TEST_F(RendererDrawTest, AFullVertexArrayFlushesOnlyPastItsLimit) {
    struct Case {
        int second;
        ssize_t draws;
    };
    // 65,000 + 536 is exactly 65,536 vertices: one draw; one more vertex flushes first.
    for (const Case& c : {Case{536, 1}, Case{537, 2}}) {
        BigTriangles first(65000, white, state);
        BigTriangles second(c.second, white, state);
        renderer->addCommand(&first.command);
        renderer->addCommand(&second.command);
        renderer->clearDrawStats();
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.second;
        EXPECT_EQ(renderer->getDrawnVertices(), static_cast<ssize_t>(first.indices.size() + second.indices.size()))
            << c.second;
    }
}

TEST_F(RendererDrawTest, ACommandLargerThanTheSharedArraysIsSkipped) {
    // Without the check its vertices and indices would be copied past the
    // renderer's arrays (the sanitizer build catches that).
    BigTriangles tooMany(Renderer::VBO_SIZE + 1, white, state);
    ColouredQuad after(-1, -1, 1, 1, Color4B(255, 255, 255, 255));
    renderer->addCommand(&tooMany.command);
    renderer->addCommand(after.init(0, white, state));
    renderer->clearDrawStats();
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 6);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(RendererDrawTest, PixelsShowTheQuadsInDrawingOrder) {
    struct Case {
        float redOrder;
        float greenOrder;
        std::array<uint8_t, 4> centre;
    };
    const Case cases[] = {
        {0, 0, {0, 255, 0, 255}},   // same list: visit order, green last
        {1, 0, {255, 0, 0, 255}},   // red in the positive list, after green
        {0, -1, {255, 0, 0, 255}},  // green in the negative list, before red
    };
    for (const Case& c : cases) {
        test::OffscreenTarget target(8, 8);
        renderer->setClearColor(Color4F(0, 0, 1, 1));
        renderer->clear();
        ColouredQuad red(-1, -1, 0.5f, 0.5f, Color4B(255, 0, 0, 255));
        ColouredQuad green(-0.5f, -0.5f, 1, 1, Color4B(0, 255, 0, 255));
        renderer->addCommand(red.init(c.redOrder, white, state));
        renderer->addCommand(green.init(c.greenOrder, white, state));
        renderer->render();
        EXPECT_EQ(test::OffscreenTarget::pixel(4, 4), c.centre) << c.redOrder << " " << c.greenOrder;
        EXPECT_EQ(test::OffscreenTarget::pixel(1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(test::OffscreenTarget::pixel(7, 7), (std::array<uint8_t, 4>{0, 255, 0, 255}));
        EXPECT_EQ(test::OffscreenTarget::pixel(7, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    }
}

TEST_F(RendererDrawTest, ModelViewMatricesAreAppliedOnTheProcessor) {
    test::OffscreenTarget target(8, 8);
    renderer->clear();
    ColouredQuad left(-1, -1, 0, 1, Color4B(255, 255, 0, 255));
    Mat4 shift;
    Mat4::createTranslation(1, 0, 0, &shift);
    left.command.init(0, white, state, BlendFunc::DISABLE, left.triangles(), shift);
    renderer->addCommand(&left.command);
    renderer->render();
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 4), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(test::OffscreenTarget::pixel(6, 4), (std::array<uint8_t, 4>{255, 255, 0, 255}));
}

// One frame of two flushes (a custom command between) after `unseen`'s many
// vertices: a quad of `shade` on the left, one on the right drawn with
// `rightTexture`. Each must show its own colour and place whichever part of the
// shared buffers its vertices came from.
void drawSplitFrame(Renderer* renderer, BigTriangles& unseen, GLubyte shade, GLuint leftTexture, GLuint rightTexture,
                    GLProgramState* state, std::vector<std::string>* ran, int frame) {
    renderer->setClearColor(Color4F(0, 0, 1, 1));
    renderer->clear();
    ColouredQuad left(-1, -1, 0, 1, Color4B(shade, 255, 0, 255));
    Recorder between(ran, "between", 0, false, false);
    ColouredQuad right(0, -1, 1, 1, Color4B(255, shade, 0, 255));
    renderer->addCommand(&unseen.command);
    renderer->addCommand(left.init(0, leftTexture, state));
    renderer->addCommand(&between.command);
    renderer->addCommand(right.init(0, rightTexture, state));
    renderer->clearDrawStats();
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2) << frame;
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 4), (std::array<uint8_t, 4>{shade, 255, 0, 255})) << frame;
    EXPECT_EQ(test::OffscreenTarget::pixel(6, 4), (std::array<uint8_t, 4>{255, shade, 0, 255})) << frame;
}

TEST_F(RendererDrawTest, FramesKeepTheirPixelsWhileTheSharedBuffersFillAndStartOver) {
    // Each frame's unseen vertices are a few more than the last frame's, so
    // the uploads land further into the GL buffers every flush and start over
    // when full.
    test::OffscreenTarget target(8, 8);
    std::vector<std::string> ran;
    for (int frame = 0; frame < 12; ++frame) {
        BigTriangles unseen(30001 + frame, white, state);
        drawSplitFrame(renderer.get(), unseen, static_cast<GLubyte>(20 * frame), white, otherWhite, state, &ran, frame);
    }
    EXPECT_EQ(ran.size(), 12u);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(RendererDrawTest, FramesOfOneSizeStartOverInTheSameBuffersWithoutStaleVertices) {
    // Every frame has the same two flushes, so the buffers keep their size
    // and each frame's first flush starts over at their front, over what the
    // frame before drew from there. Only the colours change: a quad showing
    // an earlier frame's colour drew stale vertices.
    test::OffscreenTarget target(8, 8);
    std::vector<std::string> ran;
    BigTriangles unseen(30001, white, state);
    for (int frame = 0; frame < 8; ++frame) {
        drawSplitFrame(renderer.get(), unseen, static_cast<GLubyte>(30 * frame), white, white, state, &ran, frame);
    }
    EXPECT_EQ(ran.size(), 8u);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(RendererDrawTest, AGLViewSetAgainStillGetsItsQuadsDrawn) {
    // A second view makes the renderer set up its GL buffers again: frames
    // drawn after it must show their quads, however full the buffers were.
    test::OffscreenTarget target(8, 8);
    for (int view = 0; view < 3; ++view) {
        for (int frame = 0; frame < 4; ++frame) {
            renderer->setClearColor(Color4F(0, 0, 1, 1));
            renderer->clear();
            const auto shade = static_cast<GLubyte>(40 * frame + view);
            BigTriangles unseen(20000, white, state);
            ColouredQuad quad(-1, -1, 1, 1, Color4B(shade, 255, 0, 255));
            renderer->addCommand(&unseen.command);
            renderer->addCommand(quad.init(0, otherWhite, state));
            renderer->render();
            EXPECT_EQ(test::OffscreenTarget::pixel(4, 4), (std::array<uint8_t, 4>{shade, 255, 0, 255}))
                << "view " << view << " frame " << frame;
        }
        renderer->initGLView();
    }
    EXPECT_TRUE(test::noGLError());
}

TEST_F(RendererDrawTest, GroupQueuesDrawAtTheirCommandsPlaceAndRestoreState) {
    std::vector<std::string> drawn;
    GroupCommand group(renderer.get());
    group.init(0);
    Recorder before(&drawn, "before", 0, false, true);
    Recorder inside(&drawn, "inside", 0, false, true);
    Recorder insideNegative(&drawn, "inside-neg", -1, false, true);
    Recorder after(&drawn, "after", 0, false, true);
    renderer->addCommand(&before.command);
    renderer->addCommand(&group);
    renderer->pushGroup(group.getRenderQueueID());
    renderer->addCommand(&inside.command);
    renderer->addCommand(&insideNegative.command);
    renderer->popGroup();
    renderer->addCommand(&after.command);

    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"before", "inside-neg", "inside", "after"}));
    EXPECT_TRUE(glFlag(GL_CULL_FACE));
    EXPECT_FALSE(glFlag(GL_DEPTH_TEST));
    EXPECT_EQ(test::glInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    const RenderState::StateBlock* defaults = RenderState::StateBlock::_defaultState;
    EXPECT_TRUE(defaults->_cullFaceEnabled);
    EXPECT_FALSE(defaults->_depthTestEnabled);
    EXPECT_TRUE(defaults->_depthWriteEnabled);
    glDisable(GL_CULL_FACE);
}

// A command run inside a group queue makes new groups (each appends a queue)
// and adds commands to the list being walked, as a script draw handler that
// makes a render texture does: the walk goes on over the queue it was in and
// draws the added commands in their turn.
TEST_F(RendererDrawTest, CommandsAndGroupsAddedWhileDrawingKeepTheWalkValid) {
    std::vector<std::string> drawn;
    GroupCommand group(renderer.get());
    group.init(0);
    Recorder late(&drawn, "late", 0, false, true);
    Recorder after(&drawn, "after", 0, false, true);
    std::vector<std::unique_ptr<GroupCommand>> made;
    CustomCommand maker;
    maker.init(0);
    maker.func = [&] {
        drawn.push_back("maker");
        for (int i = 0; i < 64; ++i) made.push_back(std::make_unique<GroupCommand>(renderer.get()));
        renderer->addCommand(&late.command, group.getRenderQueueID());
    };
    renderer->addCommand(&group);
    renderer->pushGroup(group.getRenderQueueID());
    renderer->addCommand(&maker);
    renderer->popGroup();
    renderer->addCommand(&after.command);

    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"maker", "late", "after"}));
    EXPECT_EQ(renderer->getRenderQueueCount(), 66u);
    EXPECT_TRUE(test::noGLError());
}

// A custom command that counts how each queuing of it ended.
struct Tally {
    int ran = 0;
    int dropped = 0;
    CustomCommand command;
    explicit Tally(float order = 0) {
        command.init(order);
        command.func = [this] { ++ran; };
        command.onDropped = [this] { ++dropped; };
    }
};

// Each queuing of a command ends once: run, or dropped where the renderer lets
// go of it unrun, so an owner holding something for it always gets it back.
TEST_F(RendererDrawTest, EveryQueuedCommandIsRunOrDroppedOnce) {
    Tally run;
    Tally inAGroupNobodyReaches;
    Tally forNoQueue;
    Tally addedToADrawnList(-1);
    CustomCommand adder;
    adder.init(1);
    adder.func = [&] { renderer->addCommand(&addedToADrawnList.command); };
    GroupCommand unreached(renderer.get());
    renderer->addCommand(&run.command);
    renderer->addCommand(&inAGroupNobodyReaches.command, unreached.getRenderQueueID());
    renderer->addCommand(&forNoQueue.command, 999);
    EXPECT_EQ(forNoQueue.dropped, 1);
    renderer->addCommand(&adder);
    renderer->render();
    // Reached or not, once each; the render after has nothing of them left.
    renderer->render();
    EXPECT_EQ(run.ran, 1);
    EXPECT_EQ(run.dropped, 0);
    for (const Tally* tally : {&inAGroupNobodyReaches, &forNoQueue, &addedToADrawnList}) {
        EXPECT_EQ(tally->ran, 0);
        EXPECT_EQ(tally->dropped, 1);
    }

    Tally cleaned;
    renderer->addCommand(&cleaned.command);
    renderer->addCommand(&cleaned.command);
    renderer->clean();
    renderer->render();
    EXPECT_EQ(cleaned.ran, 0);
    EXPECT_EQ(cleaned.dropped, 2);

    Tally withoutAView;
    Tally leftAtTheEnd;
    {
        Renderer fresh;
        fresh.addCommand(&withoutAView.command);
        fresh.render();
        fresh.addCommand(&leftAtTheEnd.command);
    }
    EXPECT_EQ(withoutAView.ran + leftAtTheEnd.ran, 0);
    EXPECT_EQ(withoutAView.dropped, 1);
    EXPECT_EQ(leftAtTheEnd.dropped, 1);
}

// Only commands that asked to hear of it are read when dropped: the node of
// another may be gone since its visit, as long as it is never drawn.
TEST_F(RendererDrawTest, ADroppedCommandWithoutAHookIsNeverRead) {
    GroupCommand unreached(renderer.get());
    auto gone = std::make_unique<CustomCommand>();
    renderer->addCommand(gone.get(), unreached.getRenderQueueID());
    gone.reset();
    renderer->render();
    EXPECT_EQ(renderer->getRenderQueue(unreached.getRenderQueueID()).size(), 0);
}

// A group command queued twice (a node visited twice in a pass) names one
// queue holding both visits' commands: it is drawn once, at the first place,
// and reached again only draws what was added since. A render started by a
// command goes on after it instead of running it again.
TEST_F(RendererDrawTest, AQueueReachedAgainRunsOnlyWhatItHasNotRun) {
    std::vector<std::string> drawn;
    GroupCommand group(renderer.get());
    group.init(0);
    Recorder first(&drawn, "first", 0, false, true);
    Recorder second(&drawn, "second", 0, false, true);
    Recorder between(&drawn, "between", 0, false, true);
    Recorder late(&drawn, "late", 0, false, true);
    between.command.func = [&] {
        drawn.push_back("between");
        renderer->addCommand(&late.command, group.getRenderQueueID());
    };
    for (Recorder* inside : {&first, &second}) {
        renderer->addCommand(&group);
        renderer->pushGroup(group.getRenderQueueID());
        renderer->addCommand(&inside->command);
        renderer->popGroup();
        if (inside == &first) renderer->addCommand(&between.command);
    }
    renderer->render();
    EXPECT_EQ(drawn, (std::vector<std::string>{"first", "second", "between", "late"}));

    drawn.clear();
    int renders = 0;
    CustomCommand rendersAgain;
    rendersAgain.init(0);
    rendersAgain.func = [&] {
        ++renders;
        renderer->render();
    };
    Recorder next(&drawn, "next", 0, false, true);
    renderer->addCommand(&rendersAgain);
    renderer->addCommand(&next.command);
    renderer->render();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(drawn, (std::vector<std::string>{"next"}));
}

TEST_F(RendererDrawTest, GroupIdsAreKeptAndRecycledLastInFirstOut) {
    auto first = std::make_unique<GroupCommand>(renderer.get());
    auto second = std::make_unique<GroupCommand>(renderer.get());
    const int firstID = first->getRenderQueueID();
    const int secondID = second->getRenderQueueID();
    EXPECT_GT(firstID, 0);
    EXPECT_NE(firstID, secondID);
    first->init(3);
    EXPECT_EQ(first->getRenderQueueID(), firstID);
    first.reset();
    second.reset();
    GroupCommand third(renderer.get());
    GroupCommand fourth(renderer.get());
    EXPECT_EQ(third.getRenderQueueID(), secondID);
    EXPECT_EQ(fourth.getRenderQueueID(), firstID);
    EXPECT_EQ(renderer->getRenderQueueCount(), 3u);
}

TEST_F(RendererDrawTest, WithoutAGLViewNothingIsDrawnAndTheQueuesEmpty) {
    Renderer fresh;
    std::vector<std::string> drawn;
    Recorder command(&drawn, "x", 0, false, true);
    fresh.addCommand(&command.command);
    fresh.addCommand(&command.command, 7);  // no such queue: dropped
    fresh.render();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(fresh.getRenderQueue(0).size(), 0);
}

TEST_F(RendererDrawTest, CullingFollowsTheInstalledView) {
    struct View : Renderer::VisibilityView {
        bool everything = false;
        bool drawsEverything() const override { return everything; }
        Rect visibleRect() const override { return Rect(0, 0, 100, 100); }
        Vec2 projectGL(const Vec3& world) const override { return Vec2(world.x, world.y); }
    } view;
    Renderer::setVisibilityView(&view);
    struct Case {
        float x;
        bool everything;
        bool visible;
    };
    // A 20x20 box: its centre is at x + 10, and the visible 0..100 grows by 10 on
    // each side (edges included).
    const Case cases[] = {{-35, false, false}, {-25, false, false}, {-20, false, true}, {50, false, true},
                          {100, false, true},  {105, false, false}, {-35, true, true}};
    for (const Case& c : cases) {
        view.everything = c.everything;
        Mat4 transform;
        Mat4::createTranslation(c.x, 40, 0, &transform);
        EXPECT_EQ(renderer->checkVisibility(transform, Size(20, 20)), c.visible) << c.x;
    }
    Renderer::setVisibilityView(nullptr);
    EXPECT_TRUE(renderer->checkVisibility(Mat4::IDENTITY, Size(1, 1)));
}

// A view that is a camera's view-projection: a 100 x 100 window on the world
// from the camera's corner, orthographic. Counts the times it is asked.
struct CameraView : Renderer::VisibilityView {
    Vec2 camera;
    mutable int asked = 0;
    bool drawsEverything() const override { return false; }
    Rect visibleRect() const override { return Rect(0, 0, 100, 100); }
    // Never the way in while the matrix is offered.
    Vec2 projectGL(const Vec3&) const override { return Vec2(-1e6f, -1e6f); }
    bool viewProjection(Mat4* matrix, Size* window) const override {
        ++asked;
        Mat4 view;
        Mat4::createTranslation(-camera.x - 50, -camera.y - 50, 0, &view);
        Mat4::createScale(0.02f, 0.02f, 1, matrix);
        matrix->multiply(view);
        *window = Size(100, 100);
        return true;
    }
};

TEST_F(RendererDrawTest, CullingTakesTheCamerasViewProjectionOncePerPass) {
    CameraView view;
    Renderer::setVisibilityView(&view);
    // A 20 x 20 box at x, 40: seen while its centre is within 10 of the window
    // the camera at (camera, 0) looks at, (camera - 10 .. camera + 110).
    struct Case {
        float camera;
        float x;
        bool visible;
    };
    const Case cases[] = {{0, 50, true},      {69.5f, 50, true},   {70.5f, 50, false},    {-49.5f, 50, true},
                          {-50.5f, 50, false}, {-100, -60, true},   {200, 299.5f, true},   {200, 300.5f, false},
                          {0, -19.5f, true},   {0, -20.5f, false}};
    for (const Case& c : cases) {
        // A new pass: the camera is asked again, once whatever the number of
        // tests, and it is where it was at the pass's first test.
        view.camera = Vec2(c.camera, 0);
        Renderer::forgetCullProjection();
        view.asked = 0;
        Mat4 transform;
        Mat4::createTranslation(c.x, 40, 0, &transform);
        EXPECT_EQ(renderer->checkVisibility(transform, Size(20, 20)), c.visible) << c.camera << ", " << c.x;
        view.camera = Vec2(c.camera + 1000, 0);
        EXPECT_EQ(renderer->checkVisibility(transform, Size(20, 20)), c.visible) << c.camera << ", " << c.x;
        EXPECT_EQ(view.asked, 1) << c.camera << ", " << c.x;
    }
    Renderer::setVisibilityView(nullptr);
}

}  // namespace
}  // namespace stage2d
