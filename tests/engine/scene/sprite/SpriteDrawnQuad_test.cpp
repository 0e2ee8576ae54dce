// A sprite keeps its quad transformed between frames and transforms it again
// only when it or its matrix changed: each frame's command must carry the
// vertices the renderer would have made from the quad and the matrix itself.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SpriteTestSupport.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/core/RenderQueue.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {
namespace {

using test::Pixel;

// The tree has two branches, left at the origin and right shifted and turned, with one sprite
// under left. A case can therefore change the sprite, something above it, or the branch it hangs
// from, and then compare the queued command with one built afresh from the sprite's quad.
class SpriteDrawnQuadTest : public test::ScenePixelTest {
protected:
    void SetUp() override {
        ScenePixelTest::SetUp();
        root = Node::create();
        // The fixture's own reference, given back in TearDown. The other nodes are held through
        // the tree.
        root->retain();
        left = Node::create();
        right = Node::create();
        // An offset and a turn together make sure that moving the sprite to this branch changes
        // its matrix, although its own position stays the same.
        right->setPosition(5, 3);
        right->setRotation(30);
        root->addChild(left);
        root->addChild(right);
        sprite = Sprite::createWithTexture(test::makeTexture(4, 4));
        sprite->setPosition(2, 1);
        left->addChild(sprite);
    }
    void TearDown() override {
        // The queue is emptied while the nodes that queued into it still exist.
        renderer->clean();
        root->release();
        ScenePixelTest::TearDown();
    }

    // Visits the tree and returns the sprite's command (the only triangles).
    const TrianglesCommand* drawFrame() {
        // Without this, the last frame's command would still be queued and the count below would
        // be 2.
        renderer->clean();
        // The flags are 0, so the visit itself announces no change: a move has to be noticed from
        // the nodes' own state.
        root->visit(renderer.get(), Mat4::IDENTITY, 0);
        std::vector<const TrianglesCommand*> queued;
        for (RenderCommand* command : renderer->getRenderQueue(0).getSubQueue(RenderQueue::GLOBALZ_ZERO)) {
            if (auto* triangles = dynamic_cast<const TrianglesCommand*>(command)) queued.push_back(triangles);
        }
        EXPECT_EQ(queued.size(), 1u);
        // An empty queue has already failed the count above. Returning null lets the caller stop
        // with the case's name, where front() on an empty vector would be undefined.
        return queued.empty() ? nullptr : queued.front();
    }

    // What the renderer fills from the command.
    static std::vector<V3F_C4B_T2F> filled(const TrianglesCommand& command) {
        // Sized before the call because fillVertices writes through a bare pointer and cannot grow
        // the vector.
        std::vector<V3F_C4B_T2F> vertices(static_cast<std::size_t>(command.getVertexCount()));
        command.fillVertices(vertices.data());
        return vertices;
    }

    // What it fills from the sprite's own quad through the same matrix: the
    // path without the kept quad.
    std::vector<V3F_C4B_T2F> filledFromTheQuad(const TrianglesCommand& command) const {
        // A local copy that the triangles below point into, so the vertices must be filled before
        // this method returns. filled() hands back a vector of its own, which is what leaves here.
        V3F_C4B_T2F_Quad quad = sprite->getQuad();
        TrianglesCommand uncached;
        TrianglesCommand::Triangles triangles;
        triangles.verts = reinterpret_cast<V3F_C4B_T2F*>(&quad);
        triangles.vertCount = 4;
        // The indices are borrowed from the command under test. The cast is needed only because
        // Triangles holds a non-const pointer.
        triangles.indices = const_cast<unsigned short*>(command.getIndices());
        triangles.indexCount = command.getIndexCount();
        // The matrix comes from the command itself, so this comparison covers the vertices alone.
        // Whether that matrix is the right one is checked separately in each test.
        uncached.init(0, command.getTextureID(), nullptr, command.getBlendType(), triangles, command.getModelView());
        return filled(uncached);
    }

    static void expectSameVertices(const std::vector<V3F_C4B_T2F>& got, const std::vector<V3F_C4B_T2F>& expected,
                                   const char* name) {
        // A fatal check leaves only this helper, not the calling test, but it keeps the loop from
        // reading past the shorter vector.
        ASSERT_EQ(got.size(), expected.size()) << name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].vertices.x, expected[i].vertices.x) << name << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].vertices.y, expected[i].vertices.y) << name << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].vertices.z, expected[i].vertices.z) << name << " vertex " << i;
            EXPECT_EQ(got[i].colors, expected[i].colors) << name << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].texCoords.u, expected[i].texCoords.u) << name << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].texCoords.v, expected[i].texCoords.v) << name << " vertex " << i;
        }
    }

    // Only root is retained. The others stay valid as long as they hang in its tree, which is why
    // moving the sprite takes a temporary reference.
    Node* root = nullptr;
    Node* left = nullptr;
    Node* right = nullptr;
    Sprite* sprite = nullptr;
};

TEST_F(SpriteDrawnQuadTest, EachFrameDrawsWhatTheQuadAndItsMatrixMakeAfterAnyChange) {
    Texture2D* straightAlpha = test::makeTexture(2, 8, false);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The order counts, since each change adds to those before it. The rectangle (0, 2, 2, 3) ends
    // at y 5, which fits the 2 x 8 texture set just before but not the first 4 x 4 one.
    const Case cases[] = {
        {"nothing changed", [] {}},
        {"the sprite moved", [&] { sprite->setPositionX(sprite->getPositionX() + 3); }},
        {"its parent moved", [&] { left->setPosition(7, -2); }},
        {"its parent turned", [&] { left->setRotation(45); }},
        {"its colour changed", [&] { sprite->setColor(Color3B(200, 40, 10)); }},
        {"its opacity changed", [&] { sprite->setOpacity(128); }},
        {"its texture changed", [&] { sprite->setTexture(straightAlpha); }},
        {"its rectangle changed", [&] { sprite->setTextureRect(Rect(0, 2, 2, 3)); }},
        {"it was flipped", [&] { sprite->setFlippedX(true); }},
        {"it was reparented",
         [&] {
             // Removal drops the tree's reference, so this one keeps the sprite alive until the
             // new parent has taken its own.
             sprite->retain();
             sprite->removeFromParent();
             right->addChild(sprite);
             sprite->release();
         }},
    };
    for (const Case& c : cases) {
        // Brings the kept quad up to date first. The draw after the change then fails if it reuses
        // that quad when it should not.
        drawFrame();
        c.change();
        const TrianglesCommand* command = drawFrame();
        ASSERT_NE(command, nullptr) << c.name;
        EXPECT_EQ(command->getTextureID(), sprite->getTexture()->getName()) << c.name;
        // Worked out from the nodes, not from the visit. The two agree because root is visited
        // with the identity matrix, and the tolerance allows for rounding in the products.
        const Mat4 world = sprite->getNodeToWorldTransform();
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(command->getModelView().m[i], world.m[i], 1e-4) << c.name;
        expectSameVertices(filled(*command), filledFromTheQuad(*command), c.name);
    }
    // Every change above went into the same sprite: it ends under the turned
    // parent with the other texture, the new colour and half its opacity.
    EXPECT_EQ(sprite->getParent(), right);
    // The colour stays 200, 40, 10 beside an alpha of 128, so with this texture it is not scaled
    // by the opacity.
    EXPECT_EQ(filled(*drawFrame())[0].colors, Color4B(200, 40, 10, 128));
}

// The kept quad follows whatever matrix its caller hands it, flagged as moved
// or not: the drawn vertices are the quad through that matrix.
TEST_F(SpriteDrawnQuadTest, TheDrawnQuadFollowsTheMatrixItsCallerHandsIt) {
    // Puts a node between left and the sprite, so a change to left has to reach the sprite through
    // a parent that did not change itself.
    Node* middle = Node::create();
    left->addChild(middle);
    sprite->retain();
    sprite->removeFromParent();
    middle->addChild(sprite);
    sprite->release();
    Mat4 elsewhere;
    Mat4::createTranslation(6, -4, 0, &elsewhere);
    Mat4 turned;
    Mat4::createRotationZ(0.5f, &turned);
    turned.translate(1, 2, 0);

    // Each makes the command the sprite queues; its matrix is then checked.
    struct Case {
        const char* name;
        std::function<const TrianglesCommand*()> draw;
        std::function<Mat4()> expected;
    };
    // Calls draw without a visit and with flags 0, so the matrix argument is the only sign that
    // anything differs. Nothing but the sprite queues here, so the front command is its own.
    const auto directly = [&](const Mat4& transform) {
        renderer->clean();
        sprite->draw(renderer.get(), transform, 0);
        return dynamic_cast<const TrianglesCommand*>(
            renderer->getRenderQueue(0).getSubQueue(RenderQueue::GLOBALZ_ZERO).front());
    };
    const auto world = [&] { return sprite->getNodeToWorldTransform(); };
    // The place is given as the matrix above root, which no node knows about, so the dirty flag
    // has to tell them. The expected matrix is then that place times the sprite's world matrix.
    const auto visitedAt = [&](const Mat4& at) {
        renderer->clean();
        root->visit(renderer.get(), at, Node::FLAGS_TRANSFORM_DIRTY);
        return dynamic_cast<const TrianglesCommand*>(
            renderer->getRenderQueue(0).getSubQueue(RenderQueue::GLOBALZ_ZERO).front());
    };
    const Case cases[] = {
        {"a parent two levels up moved",
         [&] {
             left->setPosition(-3, 5);
             return drawFrame();
         },
         world},
        {"its grandparent turned and its parent moved",
         [&] {
             left->setRotation(-20);
             middle->setPosition(2, 2);
             return drawFrame();
         },
         world},
        {"the tree was visited by hand at another place", [&] { return visitedAt(elsewhere); },
         [&] { return elsewhere * world(); }},
        {"the caller drew it with another matrix, no flag", [&] { return directly(turned); }, [&] { return turned; }},
    };
    for (const Case& c : cases) {
        drawFrame();
        const TrianglesCommand* command = c.draw();
        ASSERT_NE(command, nullptr) << c.name;
        // Asked for after the draw, because the first two cases move their nodes inside draw and
        // the world matrix must include that.
        const Mat4 expected = c.expected();
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(command->getModelView().m[i], expected.m[i], 1e-4) << c.name;
        expectSameVertices(filled(*command), filledFromTheQuad(*command), c.name);
    }
}

}  // namespace
}  // namespace stage2d
