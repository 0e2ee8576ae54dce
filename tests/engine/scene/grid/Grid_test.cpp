#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../DirectorRendererTest.h"
#include "renderer/core/Renderer.h"
#include "renderer/texture/Texture2D.h"
#include "scene/draw/DrawNode.h"
#include "scene/grid/Grid3D.h"
#include "scene/grid/GridBase.h"
#include "scene/grid/NodeGrid.h"
#include "scene/grid/TiledGrid3D.h"

namespace stage2d {
namespace {

using test::Pixel;

constexpr Pixel G{0, 255, 0, 255};
constexpr Pixel R{255, 0, 0, 255};
constexpr Pixel K{0, 0, 0, 255};

// The left half red, the right half green, over the 16 x 16 view.
DrawNode* halves() {
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(8, 16), Color4F(1, 0, 0, 1));
    node->drawSolidRect(Vec2(8, 0), Vec2(16, 16), Color4F(0, 1, 0, 1));
    return node;
}

// The model-view stack is the director's too, as in the player.
struct DirectorMatrices : test::DirectorStacks {
    Mat4 modelViewMatrix() const override {
        return Director::getInstance()->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
    }
};

class GridTest : public test::DirectorRendererTest {
protected:
    void SetUp() override {
        DirectorRendererTest::SetUp();
        setGLEnvironment(&matrices);
    }

    // Left and right half centres on the middle row.
    static std::array<Pixel, 2> sides() {
        return {test::OffscreenTarget::pixel(4, 8), test::OffscreenTarget::pixel(12, 8)};
    }

    Texture2D* texture(int width, int height) {
        std::vector<unsigned char> zeros(static_cast<size_t>(width) * height * 4);
        auto* made = new Texture2D();
        made->initWithData(zeros.data(), static_cast<ssize_t>(zeros.size()), PixelFormat::RGBA8888, width, height,
                           Size(static_cast<float>(width), static_cast<float>(height)));
        made->autorelease();
        return made;
    }

    DirectorMatrices matrices;
};

TEST_F(GridTest, AGrid3DSharesVerticesBetweenCells) {
    Grid3D* grid = Grid3D::create(Size(2, 2), Rect(0, 0, 480, 320));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getVertices().size(), 9u * 3);
    EXPECT_EQ(grid->getStep(), Vec2(240, 160));
    // Cell (1, 0) is the second cell of the first row.
    const std::vector<uint16_t> cell(grid->getIndices().begin() + 6, grid->getIndices().begin() + 12);
    EXPECT_EQ(cell, (std::vector<uint16_t>{3, 6, 4, 6, 7, 4}));
    EXPECT_EQ(grid->getVertex(Vec2(2, 1)), Vec3(480, 160, 0));
    EXPECT_FALSE(grid->isActive());
}

TEST_F(GridTest, ATiledGridGivesEachTileItsOwnFourVertices) {
    TiledGrid3D* grid = TiledGrid3D::create(Size(2, 2), Rect(0, 0, 480, 320));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getVertices().size(), 16u * 3);
    const std::vector<uint16_t> firstTwo(grid->getIndices().begin(), grid->getIndices().begin() + 12);
    EXPECT_EQ(firstTwo, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    // Tile (1, 0) is number rows x 1 + 0 = 2.
    const Quad3 tile = grid->getTile(Vec2(1, 0));
    EXPECT_EQ(tile.bl, Vec3(240, 0, 0));
    EXPECT_EQ(tile.tr, Vec3(480, 160, 0));
}

TEST_F(GridTest, TheCaptureTextureIsTheWindowRoundedUpToPowersOfTwo) {
    director->designResolutionChanged(Size(960, 640));
    Grid3D* grid = Grid3D::create(Size(4, 4));
    director->designResolutionChanged(Size(kView, kView));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getTexture()->getPixelsWide(), 1024);
    EXPECT_EQ(grid->getTexture()->getPixelsHigh(), 1024);
    // Without a rect the grid covers the texture.
    EXPECT_TRUE(grid->getGridRect().equals(Rect(0, 0, 1024, 1024)));
}

TEST_F(GridTest, FlippingTheTextureRecalculatesTheCoordinatesOnlyOnAChange) {
    Grid3D* grid = Grid3D::create(Size(2, 2), texture(32, 32), false, Rect(0, 0, 32, 16));
    ASSERT_NE(grid, nullptr);
    // Vertex (0, 1) at y = 8.
    EXPECT_FLOAT_EQ(grid->getTexCoordinates()[1 * 2 + 1], 8.0f / 32);
    grid->setVertex(Vec2(0, 1), Vec3(5, 5, 5));
    grid->setTextureFlipped(false);
    EXPECT_EQ(grid->getVertex(Vec2(0, 1)), Vec3(5, 5, 5)) << "the same value lays nothing out again";
    grid->setTextureFlipped(true);
    EXPECT_EQ(grid->getVertex(Vec2(0, 1)), Vec3(0, 8, 0));
    EXPECT_FLOAT_EQ(grid->getTexCoordinates()[1 * 2 + 1], (32.0f - 8) / 32);
}

TEST_F(GridTest, ReuseTakesTheCurrentVerticesAsTheRestOnlyWhenRequested) {
    for (int requests : {0, 1}) {
        Grid3D* grid = Grid3D::create(Size(1, 1), texture(16, 16), false);
        grid->setVertex(Vec2(1, 1), Vec3(1, 2, 3));
        grid->setReuseGrid(requests);
        grid->reuse();
        EXPECT_EQ(grid->getOriginalVertex(Vec2(1, 1)), requests ? Vec3(1, 2, 3) : Vec3(16, 16, 0)) << requests;
        EXPECT_EQ(grid->getReuseGrid(), 0);
    }
}

// A new size lays out a new mesh; before, the next blit drew the new count of
// indices from arrays of the old size.
TEST_F(GridTest, ANewGridSizeLaysOutANewMesh) {
    Grid3D* grid = Grid3D::create(Size(1, 1), texture(16, 16), false);
    TiledGrid3D* tiles = TiledGrid3D::create(Size(1, 1), texture(16, 16), false);
    grid->setGridSize(Size(4, 2));
    tiles->setGridSize(Size(4, 2));
    EXPECT_EQ(grid->getIndices().size(), 4u * 2 * 6);
    EXPECT_EQ(grid->getVertices().size(), 5u * 3 * 3);
    EXPECT_EQ(grid->getStep(), Vec2(4, 8));
    EXPECT_EQ(grid->getVertex(Vec2(4, 2)), Vec3(16, 16, 0));
    EXPECT_EQ(tiles->getIndices().size(), 8u * 6);
    EXPECT_EQ(tiles->getTile(Vec2(3, 1)).tr, Vec3(16, 16, 0));
    grid->setGridSize(Size(0, 2));
    EXPECT_EQ(grid->getGridSize(), Size(4, 2)) << "a refused size keeps the mesh";
}

TEST_F(GridTest, RefusedInitsGiveNull) {
    struct Case {
        const char* what;
        Size size;
        bool tiled;
    };
    const Case cases[] = {
        {"no columns", Size(0, 4), false},
        {"negative rows", Size(4, -1), true},
        {"a fraction below one", Size(0.5f, 4), false},
        {"past 65,536 shared vertices", Size(256, 256), false},
        {"past 16,384 tiles", Size(129, 128), true},
    };
    for (const Case& c : cases) {
        GridBase* grid = c.tiled ? static_cast<GridBase*>(TiledGrid3D::create(c.size, texture(16, 16), false))
                                 : static_cast<GridBase*>(Grid3D::create(c.size, texture(16, 16), false));
        EXPECT_EQ(grid, nullptr) << c.what;
    }
    EXPECT_NE(Grid3D::create(Size(255, 255), texture(16, 16), false), nullptr) << "65,536 vertices fit";
    EXPECT_NE(TiledGrid3D::create(Size(128, 128), texture(16, 16), false), nullptr) << "16,384 tiles fit";
    EXPECT_EQ(Grid3D::create(Size(2, 2), nullptr, false), nullptr);
}

// A depth texture cannot be a colour target: the grabber's frame buffer is
// incomplete with it and the grid is refused instead of capturing nowhere.
TEST_F(GridTest, ATextureTheGrabberCannotDrawIntoIsRefused) {
    Texture2D* depth = texture(16, 16);
    const GLuint name = depth->getName();
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 16, 16, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(Grid3D::create(Size(2, 2), depth, false), nullptr);
}

TEST_F(GridTest, PositionsOutsideTheGridReadZeroAndWriteNothing) {
    Grid3D* grid = Grid3D::create(Size(2, 2), texture(16, 16), false);
    TiledGrid3D* tiles = TiledGrid3D::create(Size(2, 2), texture(16, 16), false);
    const std::vector<float> vertices = grid->getVertices();
    const std::vector<float> tileVertices = tiles->getVertices();
    for (const Vec2& outside : {Vec2(3, 0), Vec2(0, 3), Vec2(-1, 0), Vec2(0, -1), Vec2(100000, 100000)}) {
        EXPECT_EQ(grid->getVertex(outside), Vec3::ZERO);
        EXPECT_EQ(grid->getOriginalVertex(outside), Vec3::ZERO);
        grid->setVertex(outside, Vec3(9, 9, 9));
        const Quad3 tile = tiles->getTile(outside);
        EXPECT_EQ(tile.bl, Vec3::ZERO);
        EXPECT_EQ(tile.tr, Vec3::ZERO);
        tiles->setTile(outside, Quad3{Vec3(9, 9, 9), Vec3(9, 9, 9), Vec3(9, 9, 9), Vec3(9, 9, 9)});
    }
    // Column 2 has vertices but no tiles.
    EXPECT_EQ(tiles->getOriginalTile(Vec2(2, 0)).br, Vec3::ZERO);
    EXPECT_EQ(grid->getVertices(), vertices);
    EXPECT_EQ(tiles->getVertices(), tileVertices);
}

TEST_F(GridTest, AGridFromNewWithoutInitDoesNothing) {
    Grid3D grid;
    grid.calculateVertexPoints();
    grid.blit();
    grid.reuse();
    grid.beforeDraw();
    grid.afterDraw(nullptr);
    EXPECT_TRUE(grid.getVertices().empty());
    EXPECT_FALSE(grid.isInitialized());
    EXPECT_EQ(grid.getVertex(Vec2(0, 0)), Vec3::ZERO);
}

TEST_F(GridTest, TheNodeKeepsItsTargetAndGridAlive) {
    NodeGrid* node = NodeGrid::create(Rect(1, 2, 3, 4));
    EXPECT_TRUE(node->getGridRect().equals(Rect(1, 2, 3, 4)));
    Node* target = Node::create();
    node->setTarget(target);
    node->setTarget(target);
    EXPECT_EQ(target->getReferenceCount(), 2u) << "the autorelease pool's and the node's";
    Grid3D* grid = Grid3D::create(Size(1, 1), texture(16, 16), false);
    node->setGrid(grid);
    node->setGrid(grid);
    EXPECT_EQ(grid->getReferenceCount(), 2u);
}

// The target is drawn inside the node: the node itself or an ancestor as its
// target would draw itself without end, so both are refused and the target
// set before stays.
TEST_F(GridTest, TheNodeRefusesItselfOrAnAncestorAsItsTarget) {
    Node* root = Node::create();
    Node* middle = Node::create();
    NodeGrid* node = NodeGrid::create();
    root->addChild(middle);
    middle->addChild(node);
    Node* picture = halves();
    node->setTarget(picture);
    for (Node* cycle : {static_cast<Node*>(node), middle, root}) {
        node->setTarget(cycle);
        EXPECT_EQ(node->getTarget(), picture);
    }
    EXPECT_EQ(root->getReferenceCount(), 1u) << "the autorelease pool's only, never the node's";
    renderScene(root);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{R, G}));
}

// The same cycle made in the other order: the target (or a node below it)
// taking the grid node, or an ancestor of it, as a child afterwards.
TEST_F(GridTest, TheTargetRefusesTheNodeOrAnAncestorAsAChildLater) {
    Node* picture = halves();
    Node* below = Node::create();
    picture->addChild(below);
    Node* root = Node::create();
    NodeGrid* node = NodeGrid::create();
    root->addChild(node);
    node->setTarget(picture);
    for (Node* parent : {picture, below}) {
        for (Node* child : {static_cast<Node*>(node), root}) {
            parent->addChild(child);
            EXPECT_NE(child->getParent(), parent);
        }
    }
    renderScene(root);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{R, G}));

    // Once the node lets the target go, the target may take it.
    node->setTarget(nullptr);
    node->removeFromParent();
    picture->addChild(node);
    EXPECT_EQ(node->getParent(), picture);
}

TEST_F(GridTest, AnInvisibleNodeAddsNoCommand) {
    NodeGrid* node = NodeGrid::create();
    node->addChild(halves());
    node->setVisible(false);
    renderScene(node);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{K, K}));
}

TEST_F(GridTest, TheNodeDrawsItsTargetAndChildrenPlainlyOrThroughTheGrid) {
    // Inactive grid: a plain node.
    NodeGrid* node = NodeGrid::create();
    node->setTarget(halves());
    Grid3D* grid = Grid3D::create(Size(2, 2));
    ASSERT_NE(grid, nullptr);
    node->setGrid(grid);
    renderScene(node);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{R, G}));

    // Active, undistorted: the capture drawn back looks the same.
    grid->setActive(true);
    glClear(GL_COLOR_BUFFER_BIT);
    renderScene(node);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{R, G}));

    // The middle column of vertices moved to the left edge: the right half of
    // the picture stretches over the whole view.
    for (int y = 0; y <= 2; ++y) grid->setVertex(Vec2(1, static_cast<float>(y)), Vec3(0, 8.0f * y, 0));
    glClear(GL_COLOR_BUFFER_BIT);
    renderScene(node);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{G, G}));
}

TEST_F(GridTest, TiledGridsDrawTheirTilesWhereverTheyAre) {
    NodeGrid* node = NodeGrid::create();
    node->addChild(halves());
    TiledGrid3D* grid = TiledGrid3D::create(Size(2, 1), Rect(0, 0, 16, 16));
    ASSERT_NE(grid, nullptr);
    node->setGrid(grid);
    grid->setActive(true);
    // Swap the two tiles.
    const Quad3 left = grid->getOriginalTile(Vec2(0, 0));
    const Quad3 right = grid->getOriginalTile(Vec2(1, 0));
    grid->setTile(Vec2(0, 0), right);
    grid->setTile(Vec2(1, 0), left);
    renderScene(node);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{G, R}));
    // A tile of zeros disappears.
    grid->setTile(Vec2(0, 0), Quad3{});
    glClear(GL_COLOR_BUFFER_BIT);
    renderScene(node);
    EXPECT_EQ(sides(), (std::array<Pixel, 2>{G, K}));
}

}  // namespace
}  // namespace stage2d
