// The skeleton renderer node and the skeleton batch.

#include "effects/skeleton/SkeletonRenderer.h"

#include <gtest/gtest.h>

#include "SkeletonNodeTestSupport.h"
#include "core/base/EventListenerCustom.h"
#include "effects/skeleton/SkeletonBatch.h"
#include "effects/skeleton/Stage2dAttachmentLoader.h"
#include "effects/skeleton/runtime/Atlas.h"
#include "scene/director/EventDispatcher.h"
#include "support/JoinedText.h"

namespace stage2d {
namespace {

// Four slots of half alpha on one 4 x 4 white quad at the root, one per blend mode.
const char* kBlendSkeleton = R"({"bones": [{"name": "root"}],
  "slots": [
    {"name": "n", "bone": "root", "attachment": "q", "color": [1, 1, 1, 0.5]},
    {"name": "a", "bone": "root", "attachment": "q", "color": [1, 1, 1, 0.5], "blend": "additive"},
    {"name": "m", "bone": "root", "attachment": "q", "color": [1, 1, 1, 0.5], "blend": "multiply"},
    {"name": "s", "bone": "root", "attachment": "q", "color": [1, 1, 1, 0.5], "blend": "screen"}],
  "skins": [{"name": "default", "attachments": [
    {"slot": "n", "name": "q", "path": "body", "width": 4, "height": 4},
    {"slot": "a", "name": "q", "path": "body", "width": 4, "height": 4},
    {"slot": "m", "name": "q", "path": "body", "width": 4, "height": 4},
    {"slot": "s", "name": "q", "path": "body", "width": 4, "height": 4}]}]})";

// Tests write a skeleton, an atlas and a page image into a scratch folder, load a node from them,
// bring its bones up to date and then read the triangle commands the node queued. The skeleton
// batch and the director's event dispatcher outlive a single test, so setup and teardown put both
// back to a known state.
class SkeletonRendererTest : public test::ScenePixelTest {
protected:
    void SetUp() override {
        test::ScenePixelTest::SetUp();
        // The director enables its dispatcher when it starts; these tests raise its events themselves.
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        // Kept so that TearDown can put the shared dispatcher back as it was; a dispatcher left
        // enabled would change what later suites see.
        _dispatcherWasEnabled = dispatcher->isEnabled();
        dispatcher->setEnabled(true);
    }
    void TearDown() override {
        // Dropping the batch here gives the next test an empty pool and zero counts. It goes
        // before the base teardown, while the dispatcher that holds its listener is still at hand.
        SkeletonBatch::destroyInstance();
        Director::getInstance()->getEventDispatcher()->setEnabled(_dispatcherWasEnabled);
        test::ScenePixelTest::TearDown();
    }
    bool _dispatcherWasEnabled = false;
    // A document that fails to load still gives a node, one whose hasSkeleton() is false, so tests
    // that depend on the content assert that first.
    SkeletonRenderer* load(const std::string& skeletonJson) {
        const std::string file = test::writeSkeletonFiles(folder, skeletonJson);
        return SkeletonRenderer::createWithFile(file, folder.file("parts.json"));
    }
    // The queue is emptied first, so the result holds this draw's commands and no earlier ones.
    // World transforms are not computed here: call updateWorldTransform() beforehand. The pointers
    // lead into the batch's pooled commands, so read them before the batch rewinds and another
    // draw refills them.
    std::vector<const TrianglesCommand*> drawn(SkeletonRenderer* node) {
        renderer->clean();
        node->draw(renderer.get(), Mat4(), 0);
        return test::queuedTriangles(*renderer);
    }

    test::ScratchFolder folder;
};

// Slot alpha 0.5 becomes 0.5 · 255 = 127.5, cut to 127. With premultiplication the white RGB is
// multiplied by that alpha too and also ends at 127; without it RGB stays 255.
TEST_F(SkeletonRendererTest, VertexColoursAndBlendFollowSlotsAndPremultiplication) {
    SkeletonRenderer* node = load(kBlendSkeleton);
    ASSERT_TRUE(node->hasSkeleton());
    node->updateWorldTransform();
    // The entries of `blends` follow the slot order of kBlendSkeleton, because commands are queued
    // in draw order and entry i is compared with command i.
    struct Case {
        bool premultiplied;
        Color4B color;
        BlendFunc blends[4];  // normal, additive, multiply, screen
    };
    // Premultiplication changes the source factor of normal and additive from GL_SRC_ALPHA to
    // GL_ONE; multiply and screen use the same pair in both cases.
    const Case cases[] = {
        {true,
         {127, 127, 127, 127},
         {{GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
          {GL_ONE, GL_ONE},
          {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
          {GL_ONE, GL_ONE_MINUS_SRC_COLOR}}},
        {false,
         {255, 255, 255, 127},
         {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
          {GL_SRC_ALPHA, GL_ONE},
          {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
          {GL_ONE, GL_ONE_MINUS_SRC_COLOR}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.premultiplied);
        // One node serves both cases: the flag takes effect at the next draw, with no reload and
        // no new transform update.
        node->setOpacityModifyRGB(c.premultiplied);
        const auto commands = drawn(node);
        // Four slots share one texture but differ in blend mode, so each needs a command of its
        // own. The assertion also guards the indexing below.
        ASSERT_EQ(commands.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(commands[i]->getBlendType(), c.blends[i]) << i;
            ASSERT_EQ(commands[i]->getVertexCount(), 4);
            for (int v = 0; v < 4; ++v) EXPECT_EQ(commands[i]->getTriangles().verts[v].colors, c.color);
        }
    }
    // The node's own colour (not the cascaded one) and its displayed opacity tint every vertex.
    node->setOpacityModifyRGB(false);
    node->setColor(Color3B(255, 0, 0));
    // Opacity 128 times slot alpha 0.5 gives 64. Premultiplication is off, so the red stays at 255
    // instead of being darkened along with the alpha.
    node->setOpacity(128);
    for (const TrianglesCommand* command : drawn(node)) {
        EXPECT_EQ(command->getTriangles().verts[0].colors, Color4B(255, 0, 0, 64));
    }
    // setBlendFunc is kept but does not change the drawing.
    node->setBlendFunc(BlendFunc::ADDITIVE);
    EXPECT_EQ(node->getBlendFunc(), BlendFunc::ADDITIVE);
    // Command 0 belongs to the normal slot and still has the non-premultiplied pair, not the
    // additive one just set on the node.
    EXPECT_EQ(drawn(node)[0]->getBlendType(), (BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
}

// The matrix passed to draw does not enter the vertices; they hold skeleton space positions taken
// from the bones.
TEST_F(SkeletonRendererTest, VerticesAreWorldPositionsWithTheirTextureCoordinates) {
    SkeletonRenderer* node = load(test::kTestSkeletonJson);
    node->updateWorldTransform();
    const auto commands = drawn(node);
    ASSERT_EQ(commands.size(), 3u);  // torso, face, cloth
    const V3F_C4B_T2F* torso = commands[0]->getTriangles().verts;
    // The torso is 4 x 2 around root (10, 20), so its first corner, bottom left, is (10 - 2, 20 -
    // 1) = (8, 19). Corner 2 is the opposite one, top right, at (12, 21).
    EXPECT_FLOAT_EQ(torso[0].vertices.x, 8);
    EXPECT_FLOAT_EQ(torso[0].vertices.y, 19);
    EXPECT_FLOAT_EQ(torso[2].vertices.x, 12);
    EXPECT_FLOAT_EQ(torso[2].vertices.y, 21);
    // "body" covers 32 of the page's 64 pixels in width, so its right edge is u = 32 / 64 = 0.5.
    // The top edge has v = 0, since v runs downwards in the image.
    EXPECT_FLOAT_EQ(torso[2].texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(torso[2].texCoords.v, 0);
    // A region is a quad cut into two triangles, hence 6 indices for 4 vertices.
    EXPECT_EQ(commands[0]->getTriangles().indexCount, 6);
    // The mesh keeps its own index list; its attachment colour tints it.
    EXPECT_EQ(commands[2]->getTriangles().indexCount, 3);
    EXPECT_EQ(commands[2]->getVertexCount(), 3);
    // Face: slot alpha 0.5 times attachment colour (1, 0.5, 0.25, 1), with RGB multiplied by
    // alpha. That is 127.5, 63.75 and 31.875, each cut down to 127, 63 and 31. The test never sets
    // premultiplication, so it is what a node loaded from files starts with.
    EXPECT_EQ(commands[1]->getTriangles().verts[0].colors, Color4B(127, 63, 31, 127));
}

// The box is taken from the posed attachments, so the transforms must be current; the node's scale
// is applied before its position is added.
TEST_F(SkeletonRendererTest, BoundingBoxCoversAttachmentsScaledAtThePosition) {
    SkeletonRenderer* node = load(test::kTestSkeletonJson);
    node->updateWorldTransform();
    node->setPosition(100, 50);
    node->setScale(2);
    // torso 8..12 × 19..21, face 14..16 × 19..21 (arm at 15, 20 turned), cloth 10..12 × 20..22.
    const Rect box = node->getBoundingBox();
    // The union is x 8..16, y 19..22. Doubled it is 16..32 and 38..44; moved by (100, 50) it
    // starts at (116, 88) with size 16 x 6.
    EXPECT_FLOAT_EQ(box.origin.x, 116);
    EXPECT_FLOAT_EQ(box.origin.y, 88);
    EXPECT_FLOAT_EQ(box.size.width, 16);
    EXPECT_FLOAT_EQ(box.size.height, 6);

    // With no attachments there is nothing to join, and the result is an empty box at the node's
    // position, not one at the origin.
    SkeletonRenderer* empty = SkeletonRenderer::create();
    empty->setPosition(3, 4);
    const Rect none = empty->getBoundingBox();
    EXPECT_EQ(none.origin, Vec2(3, 4));
    EXPECT_EQ(none.size, Size(0, 0));
}

TEST_F(SkeletonRendererTest, DrawnPixelsShowTheRegionsOfThePage) {
    // Root at the top-left quarter's centre: the white "body" there, the red "head" in the bottom right.
    const char* json = R"({"bones": [{"name": "root", "x": 4, "y": 12}, {"name": "low", "x": 12, "y": 4}],
      "slots": [{"name": "a", "bone": "root", "attachment": "body"}, {"name": "b", "bone": "low", "attachment": "head"}],
      "skins": [{"name": "default", "attachments": [
        {"slot": "a", "name": "body", "width": 8, "height": 8},
        {"slot": "b", "name": "head", "width": 8, "height": 8}]}]})";
    // The attachments give no "path", so their names serve as region names in the atlas. The 32 x
    // 32 pixel regions are drawn on 8 x 8 quads.
    SkeletonRenderer* node = load(json);
    node->updateWorldTransform();
    renderOnBlack(node);
    // Going by the expected colours, entry 0 is the top left quarter and entry 3 the bottom right;
    // the two between them are not covered by a quad and keep the opaque black background.
    const auto quarters = quarterCentres();
    EXPECT_EQ(quarters[0], (test::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(quarters[1], (test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(quarters[2], (test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(quarters[3], (test::Pixel{255, 0, 0, 255}));
}

// Atlas pages that name one picture differently share one texture.
TEST_F(SkeletonRendererTest, AtlasPagesNamingOnePictureDifferentlyShareItsTexture) {
    // Of the three files written here the test needs just parts.png; its atlas is built in memory
    // below.
    test::writeSkeletonFiles(folder, kBlendSkeleton);
    // The folder has to exist for "art/../parts.png" to open: path lookup on POSIX systems walks
    // through "art" before it steps back up.
    folder.makeFolder("art");
    std::string pages;
    int region = 0;
    for (const char* name : {"parts.png", "./parts.png", ".//./parts.png", "art/../parts.png"}) {
        // A comma goes before each page but the first, and the counter names the regions r0 to r3
        // so that no two pages share a region name.
        pages += std::string(pages.empty() ? "" : ",") + R"({"file": ")" + name + R"(", "regions": [{"name": "r)" +
                 std::to_string(region++) + R"(", "x": 0, "y": 0, "width": 4, "height": 4}]})";
    }
    std::string error;
    const auto atlas = skeleton::Atlas::createFromJson(R"({"pages": [)" + pages + "]}", folder.path().string() + "/",
                                                       Stage2dAttachmentLoader::pageTextureHooks(), &error);
    ASSERT_NE(atlas, nullptr) << error;
    ASSERT_EQ(atlas->pages().size(), 4u);
    // Checked first, because four pages without a texture would also compare equal in the loop
    // below.
    ASSERT_NE(atlas->pages()[0]->rendererObject, nullptr);
    for (const auto& page : atlas->pages()) EXPECT_EQ(page->rendererObject, atlas->pages()[0]->rendererObject);
}

// Filled commands are those in use since the last rewind; pooled commands are the ones allocated
// so far, which stay for reuse.
TEST_F(SkeletonRendererTest, BatchPoolsCommandsAndRewindsAfterEachFrame) {
    SkeletonRenderer* node = load(test::kTestSkeletonJson);
    node->updateWorldTransform();
    drawn(node);
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    EXPECT_EQ(batch->filledCommands(), 3u);
    // The pool keeps one command beyond the filled ones: 3 filled make 4 pooled, and the 6 filled
    // after the next draw make 7.
    EXPECT_EQ(batch->pooledCommands(), 4u);
    // Without a frame end in between, a second draw takes fresh commands.
    node->draw(renderer.get(), Mat4(), 0);
    EXPECT_EQ(batch->pooledCommands(), 7u);
    // This event marks the end of a frame. The batch listens for it and resets its fill count
    // without freeing the pool.
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("director_after_draw");
    EXPECT_EQ(batch->filledCommands(), 0u);
    // After the rewind three of the seven pooled commands are filled again. The helper cleans the
    // render queue first, so no old entry still points to a command that is being overwritten.
    drawn(node);
    EXPECT_EQ(batch->pooledCommands(), 7u);

    // Two nodes on one skeleton data draw their own poses: each command holds a copy.
    SkeletonRenderer* other =
        SkeletonRenderer::createWithData(const_cast<skeleton::SkeletonData*>(&node->getSkeleton()->data()), false);
    // The second node borrows the first one's data (false: it does not own it), so the first must
    // stay alive. Moving the skeleton itself, not the node, makes the shift visible in the
    // vertices.
    other->getSkeleton()->x = 100;
    other->updateWorldTransform();
    renderer->clean();
    node->draw(renderer.get(), Mat4(), 0);
    other->draw(renderer.get(), Mat4(), 0);
    const auto commands = test::queuedTriangles(*renderer);
    ASSERT_EQ(commands.size(), 6u);
    // Commands 0 to 2 come from the first node and 3 to 5 from the second. Were the vertices
    // shared and not copied, the second draw would have overwritten the first one's 8 with 108.
    EXPECT_FLOAT_EQ(commands[0]->getTriangles().verts[0].vertices.x, 8);
    EXPECT_FLOAT_EQ(commands[3]->getTriangles().verts[0].vertices.x, 108);
}

TEST_F(SkeletonRendererTest, DestroyingTheBatchRemovesOnlyItsOwnListener) {
    // Creates the batch, and with it the listener that the destruction below has to remove.
    SkeletonBatch::getInstance();
    int otherCalls = 0;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    EventListenerCustom* other =
        dispatcher->addCustomEventListener("director_after_draw", [&](EventCustom*) { ++otherCalls; });
    SkeletonBatch::destroyInstance();
    dispatcher->dispatchCustomEvent("director_after_draw");
    // One call shows that the foreign listener on the same event survived the batch's destruction.
    EXPECT_EQ(otherCalls, 1);
    // A new batch rewinds on its own listener.
    SkeletonBatch* fresh = SkeletonBatch::getInstance();
    SkeletonRenderer* node = load(test::kTestSkeletonJson);
    node->updateWorldTransform();
    drawn(node);
    EXPECT_EQ(fresh->filledCommands(), 3u);
    dispatcher->dispatchCustomEvent("director_after_draw");
    EXPECT_EQ(fresh->filledCommands(), 0u);
    EXPECT_EQ(otherCalls, 2);
    // The lambda refers to a local counter, so the listener has to go before this function
    // returns.
    dispatcher->removeEventListener(other);
}

// Three ways to end up without a skeleton: never loaded, a document that is refused, and a file
// that does not exist. They have to behave alike.
TEST_F(SkeletonRendererTest, NodesWithoutSkeletonRefuseAndLog) {
    SkeletonRenderer* empty = SkeletonRenderer::create();
    SkeletonRenderer* broken = load("{\"bones\": 7}");
    SkeletonRenderer* missing = SkeletonRenderer::createWithFile(folder.file("none.json"), folder.file("parts.json"));
    EXPECT_TRUE(loggedSomething("\"bones\" is no array"));
    for (SkeletonRenderer* node : {empty, broken, missing}) {
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->hasSkeleton());
        // Emptied for each node, so that the count below covers the nine calls that follow and not
        // the loading errors.
        test::spriteLogLines().clear();
        EXPECT_FALSE(node->updateWorldTransform());
        EXPECT_FALSE(node->setToSetupPose());
        EXPECT_FALSE(node->setBonesToSetupPose());
        EXPECT_FALSE(node->setSlotsToSetupPose());
        EXPECT_EQ(node->findBone("root"), nullptr);
        EXPECT_EQ(node->findSlot("torso"), nullptr);
        EXPECT_FALSE(node->setSkin("red"));
        EXPECT_EQ(node->getAttachment("torso", "body"), nullptr);
        EXPECT_FALSE(node->setAttachment("torso", "body"));
        EXPECT_TRUE(loggedSomething("setAttachment needs a skeleton"));
        // Nine calls, nine lines: each refusal logs once, and setToSetupPose() does not add
        // further lines for its bone and slot halves.
        EXPECT_EQ(test::spriteLogLines().size(), 9u);
        EXPECT_TRUE(drawn(node).empty());
        // Nothing is checked afterwards; the point is that advancing the clock without a skeleton
        // returns normally.
        node->update(1);
    }
}

// The message names the file and says which format is expected, which tells a wrong format apart
// from a missing file.
TEST_F(SkeletonRendererTest, AnAtlasInTheTextFormatIsReportedAsNotJson) {
    const std::string skeleton = test::writeSkeletonFiles(folder, test::kTestSkeletonJson);
    const std::string atlas = folder.write("hero.atlas", "hero.png\nsize: 64,32\nformat: RGBA8888\nbody\n  xy: 0, 0\n");
    test::spriteLogLines().clear();
    SkeletonRenderer* node = SkeletonRenderer::createWithFile(skeleton, atlas);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->hasSkeleton());
    EXPECT_TRUE(loggedSomething("cannot read atlas " + atlas + " (the atlas must be a JSON document"));
    // A missing atlas is only missing.
    SkeletonRenderer::createWithFile(skeleton, folder.file("none.atlas"));
    EXPECT_TRUE(loggedSomething("cannot read atlas " + folder.file("none.atlas") + ": no such file"));
}

TEST_F(SkeletonRendererTest, MeshesOver500VerticesGrowTheBuffer) {
    // A 600-vertex fan of 598 triangles.
    std::string vertices, uvs, triangles;
    // Vertex i lies at (i, i mod 2). From i = 2 on, triangle (0, i - 1, i) is added, which gives
    // 600 - 2 = 598 triangles.
    for (int i = 0; i < 600; ++i) {
        if (i) vertices += ',';
        vertices += stage2d::test::joined({std::to_string(i), ",", std::to_string(i % 2)});
        uvs += std::string(i ? "," : "") + "0,0";
        if (i >= 2) triangles += std::string(i > 2 ? "," : "") + "0," + std::to_string(i - 1) + "," + std::to_string(i);
    }
    const std::string json =
        R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "m", "type": "mesh", "path": "body",
      "vertices": [)" +
        vertices + R"(], "uvs": [)" + uvs + R"(], "triangles": [)" + triangles + "]}]}]}";
    SkeletonRenderer* node = load(json);
    ASSERT_TRUE(node->hasSkeleton());
    // Capacity counts floats, two per vertex: 1000 is room for 500 vertices, and loading a larger
    // mesh does not yet enlarge it.
    EXPECT_EQ(node->worldVertexCapacity(), 1000u);
    node->updateWorldTransform();
    const auto commands = drawn(node);
    ASSERT_EQ(commands.size(), 1u);
    // 600 vertices need 1200 floats. The lower bound leaves open how much extra room a growth step
    // adds.
    EXPECT_GE(node->worldVertexCapacity(), 1200u);
    ASSERT_EQ(commands[0]->getVertexCount(), 600);
    // The last vertex shows that the data past the old limit arrived intact: 599 is odd, so y is
    // 1.
    EXPECT_FLOAT_EQ(commands[0]->getTriangles().verts[599].vertices.x, 599);
    EXPECT_FLOAT_EQ(commands[0]->getTriangles().verts[599].vertices.y, 1);
    EXPECT_FLOAT_EQ(node->getBoundingBox().size.width, 599);
}

TEST_F(SkeletonRendererTest, ASecondInitReleasesTheFirstsSkeletonAtlasAndTextures) {
    SkeletonRenderer* node = load(test::kTestSkeletonJson);
    Texture2D* page = Director::getInstance()->getTextureCache()->getTextureForKey(folder.file("parts.png"));
    ASSERT_NE(page, nullptr);
    // Later counts are compared with this one and not with a fixed number, as the texture cache
    // holds a reference too.
    const unsigned int loadedCount = page->getReferenceCount();
    // The same files again: the new atlas takes a page reference and the old atlas gives its own
    // back, so the count does not move.
    EXPECT_TRUE(node->initWithJsonFile(folder.file("skeleton.json"), folder.file("parts.json")));
    EXPECT_EQ(page->getReferenceCount(), loadedCount);  // one page reference, not two
    EXPECT_TRUE(node->hasSkeleton());
    EXPECT_NE(node->findSlot("face"), nullptr);

    auto other = test::loadSkeleton(R"({"bones": [{"name": "solo"}]})");
    ASSERT_TRUE(other.data);
    // With false the data stays owned by `other`. The node needs no atlas for it, so the page
    // count drops by one.
    EXPECT_TRUE(node->initWithData(other.data.get(), false));
    EXPECT_EQ(page->getReferenceCount(), loadedCount - 1);  // the atlas went with the first init
    EXPECT_NE(node->findBone("solo"), nullptr);
    EXPECT_EQ(node->findSlot("face"), nullptr);
}

TEST_F(SkeletonRendererTest, ForwardingOperationsReachTheSkeleton) {
    SkeletonRenderer* node = load(test::kTestSkeletonJson);
    EXPECT_TRUE(node->setSkin("red"));
    // An unknown skin is refused, while the empty name below is accepted and means no skin.
    EXPECT_FALSE(node->setSkin("blue"));
    EXPECT_TRUE(node->setSkin(std::string()));
    EXPECT_EQ(node->getSkeleton()->skin(), nullptr);
    // Here too the empty name clears, and the setup pose brings the slot's own attachment back.
    EXPECT_TRUE(node->setAttachment("face", std::string()));
    EXPECT_EQ(node->findSlot("face")->attachment, nullptr);
    EXPECT_TRUE(node->setSlotsToSetupPose());
    EXPECT_NE(node->findSlot("face")->attachment, nullptr);
    // Changed by hand so that the reset has something to undo: the setup rotation of the arm is
    // 90.
    node->findBone("arm")->rotation = 0;
    EXPECT_TRUE(node->setBonesToSetupPose());
    EXPECT_FLOAT_EQ(node->findBone("arm")->rotation, 90);
    // The clock runs by the time scale.
    node->setTimeScale(0.5f);
    // One second at scale 0.5 adds 0.5 to the skeleton's time.
    node->update(1);
    EXPECT_FLOAT_EQ(node->getSkeleton()->time, 0.5f);
}

}  // namespace
}  // namespace stage2d
