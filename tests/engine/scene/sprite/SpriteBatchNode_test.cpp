#include "scene/sprite/SpriteBatchNode.h"

#include <gtest/gtest.h>

#include <memory>

#include "SpriteTestSupport.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {
namespace {

class SpriteBatchNodeTest : public test::SpriteGLTest {
protected:
    void SetUp() override {
        test::SpriteGLTest::SetUp();
        texture = test::makeTexture(64, 64);
    }

    // A sprite of its own 1 x 1 cell of the texture, so that every quad has
    // texture coordinates of its own.
    Sprite* cell(int n, int z = 0) {
        Sprite* sprite =
            Sprite::createWithTexture(texture, Rect(static_cast<float>(n % 64), static_cast<float>(n / 64), 1, 1));
        sprite->setLocalZOrder(z);
        return sprite;
    }

    // Every descendant's index is its position, and its slot holds its quad.
    static void expectConsistent(SpriteBatchNode* batch) {
        const auto& descendants = batch->getDescendants();
        ASSERT_EQ(batch->getTextureAtlas()->getTotalQuads(), static_cast<ssize_t>(descendants.size()));
        const V3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
        for (size_t i = 0; i < descendants.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(descendants[i]->getAtlasIndex(), static_cast<ssize_t>(i));
            EXPECT_EQ(descendants[i]->getBatchNode(), batch);
            EXPECT_EQ(quads[i].bl.texCoords.u, descendants[i]->getQuad().bl.texCoords.u);
            EXPECT_EQ(quads[i].bl.texCoords.v, descendants[i]->getQuad().bl.texCoords.v);
        }
    }

    Texture2D* texture = nullptr;
};

TEST_F(SpriteBatchNodeTest, CapacityStartsAtTheDefaultAndGrowsByAThird) {
    for (ssize_t asked : {0, -5}) {
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, asked);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    }
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    for (int i = 0; i < 29; ++i) batch->addChild(cell(i));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    batch->addChild(cell(29));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40);
    expectConsistent(batch);

    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(SpriteBatchNode::create("/no/such/sheet.png"), nullptr);
    batch->setTag(5);
    EXPECT_EQ(batch->getDescription(), "<SpriteBatchNode | tag = 5>");
    EXPECT_EQ(batch->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(SpriteBatchNode::createWithTexture(test::makeTexture(4, 4, false))->getBlendFunc(),
              BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

TEST_F(SpriteBatchNodeTest, SubtreesTakeConsecutiveSlotsAndRemovalCloses) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* parent = cell(0);
    Sprite* first = cell(1);
    Sprite* second = cell(2);
    parent->addChild(first);
    parent->addChild(second);
    batch->addChild(parent);
    EXPECT_EQ(parent->getAtlasIndex(), 0);
    EXPECT_EQ(first->getAtlasIndex(), 1);
    EXPECT_EQ(second->getAtlasIndex(), 2);
    EXPECT_EQ(first->getRenderMode(), Sprite::RenderMode::QUAD_BATCHNODE);
    EXPECT_EQ(first->getTextureAtlas(), batch->getTextureAtlas());
    expectConsistent(batch);

    // A sprite added below a batched sprite joins the batch too.
    Sprite* late = cell(3);
    first->addChild(late);
    EXPECT_EQ(late->getBatchNode(), batch);
    Sprite* single = cell(4);
    batch->addChild(single);
    ASSERT_EQ(batch->getDescendants().size(), 5u);
    expectConsistent(batch);

    // Removing the sprite at index 2 (first, with late below it) closes the gap.
    parent->removeChild(first, true);
    EXPECT_EQ(first->getBatchNode(), nullptr);
    EXPECT_EQ(first->getAtlasIndex(), -1);
    EXPECT_EQ(first->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(late->getBatchNode(), nullptr);
    EXPECT_EQ(second->getAtlasIndex(), 1);
    EXPECT_EQ(single->getAtlasIndex(), 2);
    expectConsistent(batch);

    batch->removeChild(single, true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 2);
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(parent->getBatchNode(), nullptr);
    EXPECT_EQ(second->getBatchNode(), nullptr);
}

// A script may give a sprite of a batch another batch, or none, or
// re-initialise it, then take it out: the batch still listed it and read it
// freed when the batch went. The batch forgets it, its quad and its sprite
// children as it leaves.
TEST_F(SpriteBatchNodeTest, ASpriteGivenAnotherBatchLeavesTheList) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    batch->retain();
    Sprite* first = cell(1);
    Sprite* second = cell(2);
    Sprite* third = cell(3);
    batch->addChild(first);
    batch->addChild(second);
    second->addChild(cell(4));
    batch->addChild(third);
    ASSERT_EQ(batch->getDescendants().size(), 4u);

    second->setBatchNode(nullptr);
    expectConsistent(batch);
    EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{first, third}));
    batch->removeChild(second, true);
    third->initWithTexture(texture);
    expectConsistent(batch);
    EXPECT_EQ(batch->getDescendants(), std::vector<Sprite*>{first});
    PoolManager::getInstance()->getCurrentPool()->clear();
    batch->release();
}

// A sprite that a handler adds while every child of the batch (or of a
// batched sprite) goes stays, in the batch: the slots go with exactly the
// children taken out. The batch let go of its list first and the walk took
// the newcomer out too, which then named a batch that no longer listed it.
TEST_F(SpriteBatchNodeTest, ASpriteAddedWhileEveryChildGoesStaysInTheBatch) {
    for (const bool fromBatchedSprite : {false, true}) {
        SCOPED_TRACE(fromBatchedSprite ? "a batched sprite's children" : "the batch's children");
        Node* root = Node::create();
        root->retain();
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
        root->addChild(batch);
        Sprite* holder = cell(1);
        batch->addChild(holder);
        Node* parent = fromBatchedSprite ? static_cast<Node*>(holder) : batch;
        Sprite* first = cell(2);
        parent->addChild(first);
        parent->addChild(cell(3));
        first->addChild(cell(4));
        root->onEnter();
        Sprite* late = cell(5);
        late->retain();
        first->setOnExitCallback([parent, late] { parent->addChild(late); });
        parent->removeAllChildren();
        ASSERT_EQ(parent->getChildrenCount(), 1);
        EXPECT_EQ(parent->getChildren().at(0), late);
        EXPECT_EQ(late->getBatchNode(), batch);
        expectConsistent(batch);
        EXPECT_EQ(batch->getDescendants(),
                  fromBatchedSprite ? (std::vector<Sprite*>{holder, late}) : std::vector<Sprite*>{late});
        root->onExit();
        root->release();
        late->release();
    }
}

// A sprite of a batch switched to polygon drawing no longer hands the batch
// the children it removes: the batch still listed a child that went, and its
// end read it freed. A sprite that goes leaves the list.
TEST_F(SpriteBatchNodeTest, AChildRemovedWithoutTheBatchHearingOfItIsNotReadFreed) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    batch->retain();
    Sprite* parent = cell(1);
    batch->addChild(parent);
    parent->addChild(cell(2));
    ASSERT_EQ(batch->getDescendants().size(), 2u);

    parent->setPolygonInfo(parent->getPolygonInfo());
    parent->getChildren().at(0)->removeFromParent();
    PoolManager::getInstance()->getCurrentPool()->clear();
    for (Sprite* listed : batch->getDescendants()) EXPECT_EQ(listed->getBatchNode(), batch);
    EXPECT_EQ(batch->getDescendants(), std::vector<Sprite*>{parent});
    batch->release();
}

// A script may re-initialise a batch, or give it another atlas: its sprites
// kept drawing into the atlas that went. They draw on their own now.
TEST_F(SpriteBatchNodeTest, ABatchGivenANewAtlasLetsItsSpritesGo) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
        batch->retain();
        Sprite* sprite = cell(1);
        batch->addChild(sprite);
        if (way == 0) {
            batch->init();
        } else {
            auto* atlas = new TextureAtlas();
            ASSERT_TRUE(atlas->initWithTexture(texture, 4));
            batch->setTextureAtlas(atlas);
            atlas->release();
        }
        EXPECT_EQ(sprite->getBatchNode(), nullptr);
        EXPECT_TRUE(batch->getDescendants().empty());
        sprite->setTextureRect(Rect(2, 2, 1, 1));
        EXPECT_EQ(sprite->getParent(), batch);
        batch->release();
    }
}

TEST_F(SpriteBatchNodeTest, SortingPlacesEachSpriteAfterItsNegativeChildren) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* p = cell(0, 0);
    batch->addChild(p, 0, 0);
    Sprite* b = cell(1);
    Sprite* a = cell(2);
    p->addChild(b, 1);
    p->addChild(a, -1);
    EXPECT_EQ(b->getAtlasIndex(), 1);
    EXPECT_EQ(a->getAtlasIndex(), 2);
    // The index queries already know where the sort will put them.
    EXPECT_EQ(batch->rebuildIndexInOrder(p, 0), 3);
    EXPECT_EQ(a->getAtlasIndex(), 0);
    // Back to the order of arrival, then sorted for real.
    p->setAtlasIndex(0);
    b->setAtlasIndex(1);
    a->setAtlasIndex(2);
    batch->sortAllChildren();
    EXPECT_EQ(a->getAtlasIndex(), 0);
    EXPECT_EQ(p->getAtlasIndex(), 1);
    EXPECT_EQ(b->getAtlasIndex(), 2);
    expectConsistent(batch);
    EXPECT_EQ(batch->highestAtlasIndexInChild(p), 2);
    EXPECT_EQ(batch->lowestAtlasIndexInChild(p), 0);

    // Reordering a batched sprite's child resorts the batch.
    p->reorderChild(b, -2);
    batch->sortAllChildren();
    EXPECT_EQ(b->getAtlasIndex(), 0);
    EXPECT_EQ(a->getAtlasIndex(), 1);
    EXPECT_EQ(p->getAtlasIndex(), 2);
    expectConsistent(batch);

    // Two top-level sprites swap places when their Z orders do.
    Sprite* other = cell(3, 1);
    batch->addChild(other, 1);
    batch->reorderChild(other, -1);
    batch->sortAllChildren();
    EXPECT_EQ(other->getAtlasIndex(), 0);
    expectConsistent(batch);
}

TEST_F(SpriteBatchNodeTest, ChildrenThatAreNotSpritesAreRefused) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Node* plain = Node::create();
    batch->addChild(plain);
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_TRUE(loggedSomething("only sprites"));

    Sprite* sprite = cell(0);
    batch->addChild(sprite);
    test::spriteLogLines().clear();
    sprite->addChild(plain);
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_TRUE(loggedSomething("only takes sprites"));

    // A sprite carrying a node of another kind cannot join either.
    Sprite* carrier = cell(1);
    carrier->addChild(Node::create());
    test::spriteLogLines().clear();
    batch->addChild(carrier);
    EXPECT_EQ(carrier->getParent(), nullptr);
    EXPECT_EQ(carrier->getBatchNode(), nullptr);
    EXPECT_TRUE(loggedSomething("only sprites"));
    expectConsistent(batch);
}

TEST_F(SpriteBatchNodeTest, NoMoreQuadsThanSixteenBitIndicesAddress) {
    constexpr ssize_t kMax = TextureAtlas::kMaxCapacity;
    static_assert(kMax == 16384);
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 16000);
    TextureAtlas* atlas = batch->getTextureAtlas();
    // Stand-ins for quads already placed (what a label or a tile layer writes directly).
    atlas->increaseTotalQuadsWith(16000);
    // Growing by a third would pass the limit: the atlas stops at it instead.
    Sprite* fits = cell(0);
    batch->addChild(fits);
    EXPECT_EQ(atlas->getCapacity(), kMax);
    EXPECT_EQ(fits->getBatchNode(), batch);

    atlas->increaseTotalQuadsWith(kMax - atlas->getTotalQuads());
    Sprite* beyond = cell(1);
    batch->addChild(beyond);
    EXPECT_EQ(beyond->getParent(), nullptr);
    EXPECT_EQ(beyond->getBatchNode(), nullptr);
    EXPECT_EQ(atlas->getTotalQuads(), kMax);
    EXPECT_TRUE(loggedSomething("16384"));
    test::spriteLogLines().clear();
    EXPECT_FALSE(batch->increaseAtlasCapacity());
    EXPECT_TRUE(loggedSomething("16384"));
    EXPECT_FALSE(batch->appendChild(cell(2)));
}

// --- drawing ----------------------------------------------------------------------------------

constexpr int kView = 16;

class SpriteBatchDrawTest : public SpriteBatchNodeTest {
protected:
    void SetUp() override {
        SpriteBatchNodeTest::SetUp();
        Camera::setDefaultViewport(experimental::Viewport{0, 0, kView, kView});
        setGLEnvironment(&projection);
        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
    }
    void TearDown() override {
        renderer.reset();
        setGLEnvironment(nullptr);
        SpriteBatchNodeTest::TearDown();
    }

    // Renders the node in a 16 x 16 scene seen through an orthographic camera.
    void render(Node* content) {
        Scene* scene = Scene::createWithSize(Size(kView, kView));
        scene->getDefaultCamera()->setVisible(false);
        scene->addChild(Camera::createOrthographic(kView, kView, -1, 1));
        scene->addChild(content);
        scene->onEnter();
        scene->render(renderer.get(), Mat4());
        scene->onExit();
        scene->removeChild(content);
    }

    test::DirectorProjection projection;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(SpriteBatchDrawTest, OneCommandDrawsTheBatchAndHiddenSpritesCollapse) {
    const test::Pixel R{255, 0, 0, 255}, G{0, 255, 0, 255};
    Texture2D* sheet = test::makeTexture(2, 1, {R, G});
    sheet->setAliasTexParameters();
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);

    test::OffscreenTarget target(kView, kView);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    render(batch);
    EXPECT_EQ(projection.atlasDraws, 0) << "an empty batch submits nothing";

    // Red over the left half, green over the right half.
    Sprite* red = Sprite::createWithTexture(sheet, Rect(0, 0, 1, 1));
    red->setAnchorPoint(Vec2::ZERO);
    red->setScale(8, 16);
    Sprite* green = Sprite::createWithTexture(sheet, Rect(1, 0, 1, 1));
    green->setAnchorPoint(Vec2::ZERO);
    green->setPosition(8, 0);
    green->setScale(8, 16);
    Sprite* hiddenBelow = Sprite::createWithTexture(sheet, Rect(0, 0, 1, 1));
    hiddenBelow->setPosition(3, 3);
    green->addChild(hiddenBelow);
    batch->addChild(red);
    batch->addChild(green);
    render(batch);
    EXPECT_EQ(projection.atlasDraws, 1);
    EXPECT_EQ(renderer->getDrawnBatches(), 0) << "no sprite of the batch drew itself";
    EXPECT_EQ(test::OffscreenTarget::pixel(2, 8), R);
    EXPECT_EQ(test::OffscreenTarget::pixel(13, 8), G);
    // The child's quad went through both transforms: its parent's scale and position.
    const V3F_C4B_T2F_Quad& childQuad = batch->getTextureAtlas()->getQuads()[2];
    EXPECT_FLOAT_EQ(childQuad.bl.vertices.x, 8 + (3 - 0.5f) * 8);

    // Hiding a sprite collapses its quad and every quad below it.
    green->setVisible(false);
    glClear(GL_COLOR_BUFFER_BIT);
    render(batch);
    const V3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
    for (ssize_t i : {green->getAtlasIndex(), hiddenBelow->getAtlasIndex()}) {
        EXPECT_EQ(quads[i].bl.vertices, Vec3(0, 0, 0));
        EXPECT_EQ(quads[i].tr.vertices, Vec3(0, 0, 0));
    }
    EXPECT_EQ(test::OffscreenTarget::pixel(13, 8), (test::Pixel{0, 0, 0, 255}));
    EXPECT_EQ(test::OffscreenTarget::pixel(2, 8), R);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(SpriteBatchDrawTest, TwentyThousandSpritesOfOneTextureDrawInTwoBatches) {
    // Sprites drawing themselves merge into the renderer's batches, which hold
    // 65,536 vertices: 16,384 quads each.
    Node* layer = Node::create();
    Texture2D* one = test::makeTexture(2, 2);
    for (int i = 0; i < 20000; ++i) {
        Sprite* sprite = Sprite::createWithTexture(one);
        sprite->setPosition(static_cast<float>(i % kView), static_cast<float>(i / kView % kView));
        layer->addChild(sprite);
    }
    render(layer);
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 20000 * 6);
}

}  // namespace
}  // namespace stage2d
