#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/grid/AmplitudeActions.h"
#include "actions/grid/Grid3DEffects.h"
#include "actions/grid/GridInstants.h"
#include "actions/grid/TiledEffects.h"
#include "actions/interval/Sequence.h"
#include "core/base/Scheduler.h"
#include "scene/grid/Grid3D.h"
#include "scene/grid/NodeGrid.h"
#include "scene/grid/TiledGrid3D.h"
#include "support/GLContext.h"

namespace stage2d::test {
namespace {

constexpr float kPi = 3.1415927f;

bool zeroQuad(const Quad3& q) {
    return q.bl == Vec3::ZERO && q.br == Vec3::ZERO && q.tl == Vec3::ZERO && q.tr == Vec3::ZERO;
}
bool sameQuad(const Quad3& a, const Quad3& b) { return a.bl == b.bl && a.br == b.br && a.tl == b.tl && a.tr == b.tr; }

// Grids capture into textures, so a GL context; the window is 64 x 64 pixels
// and the grids lie over a 480 x 320 rectangle of the grid node.
class GridActionsTest : public ActionTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ensureGLContext(&error)) << error;
        ActionTest::SetUp();
        Director::getInstance()->designResolutionChanged(Size(64, 64));
        node = NodeGrid::create(Rect(0, 0, 480, 320));
        node->retain();
    }
    void TearDown() override {
        node->release();
        ActionTest::TearDown();
    }
    // Starts the effect on the node and steps it to `t`.
    template <typename Effect>
    Effect* run(Effect* effect, float t) {
        effect->startWithTarget(node);
        effect->update(t);
        return effect;
    }
    Grid3D* grid3D() const { return dynamic_cast<Grid3D*>(node->getGrid()); }
    TiledGrid3D* tiled() const { return dynamic_cast<TiledGrid3D*>(node->getGrid()); }

    NodeGrid* node = nullptr;
};

// A grid action a script holds may outlive its grid node: it read the freed
// node (the grid's rectangle). It reads its node through its targets, which
// the node's end empties.
TEST_F(GridActionsTest, AnActionHeldPastItsGridNodeReadsItNoMore) {
    NodeGrid* gone = NodeGrid::create(Rect(0, 0, 480, 320));
    gone->retain();
    Waves3D* effect = Waves3D::create(1.0f, Size(4, 3), 2, 5.0f);
    effect->retain();
    effect->startWithTarget(gone);
    EXPECT_EQ(effect->getGridRect().size.width, 480.0f);
    PoolManager::getInstance()->getCurrentPool()->clear();
    gone->release();
    EXPECT_TRUE(effect->getGridRect().equals(Rect::ZERO));
    effect->release();
}

TEST_F(GridActionsTest, VertexEffectsFollowTheirFormulas) {
    // Waves3D at t = 0: z = sin((x + y) 0.01) A whatever the wave count.
    for (unsigned waves : {1u, 5u}) {
        run(Waves3D::create(1, Size(4, 4), waves, 20), 0);
        for (const Vec2& at : {Vec2(0, 0), Vec2(2, 3), Vec2(4, 4)}) {
            const Vec3 rest = grid3D()->getOriginalVertex(at);
            EXPECT_FLOAT_EQ(grid3D()->getVertex(at).z, std::sin((rest.y + rest.x) * 0.01f) * 20) << waves;
        }
    }

    // Liquid: the border never moves; inner vertices do.
    run(Liquid::create(1, Size(4, 4), 2, 30), 0.3f);
    for (int k = 0; k <= 4; ++k) {
        for (const Vec2& border : {Vec2(0, k), Vec2(4, k), Vec2(k, 0), Vec2(k, 4)}) {
            EXPECT_EQ(grid3D()->getVertex(border), grid3D()->getOriginalVertex(border));
        }
    }
    EXPECT_NE(grid3D()->getVertex(Vec2(2, 2)), grid3D()->getOriginalVertex(Vec2(2, 2)));
    run(Liquid::create(1, Size(1, 1), 2, 30), 0.3f);
    EXPECT_EQ(grid3D()->getVertices(), Grid3D::create(Size(1, 1), Rect(0, 0, 480, 320))->getVertices());

    // Ripple3D: only vertices closer than the radius move; radius 0 moves none.
    run(Ripple3D::create(1, Size(4, 4), Vec2(240, 160), 130, 2, 50), 0.3f);
    EXPECT_NE(grid3D()->getVertex(Vec2(2, 2)).z, 0.0f) << "at the centre";
    EXPECT_NE(grid3D()->getVertex(Vec2(1, 2)).z, 0.0f) << "120 away";
    EXPECT_EQ(grid3D()->getVertex(Vec2(0, 0)).z, 0.0f) << "beyond the radius";
    run(Ripple3D::create(1, Size(4, 4), Vec2(240, 160), 120, 2, 50), 0.3f);
    EXPECT_EQ(grid3D()->getVertex(Vec2(1, 2)).z, 0.0f) << "at the radius";
    run(Ripple3D::create(1, Size(4, 4), Vec2(240, 160), 0, 2, 50), 0.3f);
    EXPECT_EQ(grid3D()->getVertex(Vec2(2, 2)).z, 0.0f);

    // FlipX3D at t = 0.5: the left corners stand at X - X cos(pi / 4).
    run(FlipX3D::create(1), 0.5f);
    const float x = 480;
    EXPECT_FLOAT_EQ(grid3D()->getVertex(Vec2(0, 0)).x, x - x * std::cos(kPi / 4));
    EXPECT_FLOAT_EQ(grid3D()->getVertex(Vec2(0, 1)).x, x - x * std::cos(kPi / 4));
    EXPECT_FLOAT_EQ(grid3D()->getVertex(Vec2(1, 0)).x, x - (x - x * std::cos(kPi / 4)));
    // FlipY3D at t = 0.5: the lower corners stand at Y - Y cos(pi / 4) and
    // rise, the upper ones come back by as much and sink.
    run(FlipY3D::create(1), 0.5f);
    const float y = 320;
    EXPECT_FLOAT_EQ(grid3D()->getVertex(Vec2(0, 0)).y, y - y * std::cos(kPi / 4));
    EXPECT_FLOAT_EQ(grid3D()->getVertex(Vec2(1, 0)).y, y - y * std::cos(kPi / 4));
    EXPECT_FLOAT_EQ(grid3D()->getVertex(Vec2(0, 1)).y, y - (y - y * std::cos(kPi / 4)));
    EXPECT_FLOAT_EQ(grid3D()->getVertex(Vec2(1, 1)).x, x);
    EXPECT_GT(grid3D()->getVertex(Vec2(0, 0)).z, 0.0f);
    EXPECT_LT(grid3D()->getVertex(Vec2(1, 1)).z, 0.0f);
    run(FlipY3D::create(1), 0);
    EXPECT_EQ(grid3D()->getVertices(), Grid3D::create(Size(1, 1), Rect(0, 0, 480, 320))->getVertices());
    FlipX3D unsized;
    EXPECT_FALSE(unsized.initWithSize(Size(2, 1), 1));

    // PageTurn3D never lets z fall below 0.5.
    PageTurn3D* page = PageTurn3D::create(1, Size(8, 6));
    page->startWithTarget(node);
    EXPECT_TRUE(grid3D()->getNeedDepthTestForBlit());
    for (float t : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) {
        page->update(t);
        const std::vector<float>& v = grid3D()->getVertices();
        for (std::size_t k = 2; k < v.size(); k += 3) ASSERT_GE(v[k], 0.5f) << t;
    }
}

TEST_F(GridActionsTest, TheLensIsComputedWhenDirtyOnly) {
    Lens3D* lens = Lens3D::create(1, Size(4, 4), Vec2(-1, -1), 200);
    lens->startWithTarget(node);
    lens->update(0);  // the init marked it dirty although the position did not change
    EXPECT_GT(grid3D()->getVertex(Vec2(0, 0)).z, 0.0f);
    lens->setPosition(Vec2(240, 160));
    lens->update(0.1f);
    const float centreBulge = grid3D()->getVertex(Vec2(1, 1)).z;
    EXPECT_GT(centreBulge, 0.0f);
    EXPECT_EQ(grid3D()->getVertex(Vec2(0, 0)).z, 0.0f);
    lens->setConcave(true);
    lens->setLensEffect(2);
    lens->update(0.2f);
    EXPECT_EQ(grid3D()->getVertex(Vec2(1, 1)).z, centreBulge) << "not dirty: the old shape stays";
    lens->setPosition(Vec2(240, 160));
    lens->update(0.3f);
    EXPECT_EQ(grid3D()->getVertex(Vec2(1, 1)).z, centreBulge) << "the same position is no move";
    lens->setPosition(Vec2(241, 160));
    lens->update(0.4f);
    EXPECT_LT(grid3D()->getVertex(Vec2(1, 1)).z, 0.0f) << "concave after the move";

    run(Lens3D::create(1, Size(4, 4), Vec2(240, 160), 0), 0);
    EXPECT_EQ(grid3D()->getVertex(Vec2(2, 2)).z, 0.0f) << "radius 0";
}

TEST_F(GridActionsTest, TileEffectsFollowTheirFormulas) {
    // ShuffleTiles with seed 7: the same permutation at every start, at rest at
    // t = 0 and a permutation of the tiles at t = 1.
    ShuffleTiles* shuffle = ShuffleTiles::create(1, Size(4, 3), 7);
    EXPECT_EQ(shuffle->getDelta(Size(1, 1)), Size::ZERO) << "before the start";
    auto deltas = [&] {
        std::vector<Size> all;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) all.push_back(shuffle->getDelta(Size(i, j)));
        return all;
    };
    run(shuffle, 0);
    const std::vector<Size> first = deltas();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(sameQuad(tiled()->getTile(Vec2(i, j)), tiled()->getOriginalTile(Vec2(i, j))));
    std::srand(12345);
    shuffle->startWithTarget(node);
    EXPECT_EQ(deltas(), first);
    EXPECT_NE(std::count(first.begin(), first.end(), Size::ZERO), 12) << "something moves";
    EXPECT_EQ(ShuffleTiles::create(1, Size(4, 3), 7)->getDelta(Size(9, 9)), Size::ZERO);
    shuffle->update(1);
    std::set<std::pair<float, float>> places;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            const Vec3 bl = tiled()->getTile(Vec2(i, j)).bl;
            places.insert({bl.x, bl.y});
            EXPECT_EQ(std::fmod(bl.x, 120.0f), 0.0f);
        }
    }
    EXPECT_EQ(places.size(), 12u) << "every place taken once";
    EXPECT_EQ(shuffle->getDelta(Size(4, 0)), Size::ZERO) << "outside the grid";

    // TurnOffTiles on 12 tiles: 6 hidden at 0.5, 11 at 0.99, all at 1.
    TurnOffTiles* turnOff = TurnOffTiles::create(1, Size(4, 3));
    turnOff->startWithTarget(node);
    for (const auto& [t, hidden] : std::vector<std::pair<float, int>>{{0.5f, 6}, {0.99f, 11}, {1.0f, 12}, {0.0f, 0}}) {
        turnOff->update(t);
        int count = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) count += zeroQuad(tiled()->getTile(Vec2(i, j))) ? 1 : 0;
        EXPECT_EQ(count, hidden) << t;
    }

    // FadeOutTRTiles 16 x 12 at 0.5.
    run(FadeOutTRTiles::create(1, Size(16, 12)), 0.5f);
    EXPECT_TRUE(zeroQuad(tiled()->getTile(Vec2(0, 0))));
    EXPECT_TRUE(sameQuad(tiled()->getTile(Vec2(8, 6)), tiled()->getOriginalTile(Vec2(8, 6))));
    const float d = std::pow(12.0f / 14, 6.0f);
    const Vec2 step = tiled()->getStep();
    EXPECT_FLOAT_EQ(tiled()->getTile(Vec2(6, 6)).bl.x,
                    tiled()->getOriginalTile(Vec2(6, 6)).bl.x + step.x / 2 * (1 - d));
    EXPECT_FLOAT_EQ(tiled()->getTile(Vec2(6, 6)).tr.y,
                    tiled()->getOriginalTile(Vec2(6, 6)).tr.y - step.y / 2 * (1 - d));
    // FadeOutDownTiles in row 0 divides by 0.1: (12 x 0.5 / 0.1)^6.
    FadeOutDownTiles* down = FadeOutDownTiles::create(1, Size(16, 12));
    EXPECT_FLOAT_EQ(down->testFunc(Size(3, 0), 0.5f), std::pow(60.0f, 6.0f));

    // SplitRows with 3 rows: 0 and 2 left, 1 right, by the window's width.
    run(SplitRows::create(1, 3), 1);
    EXPECT_EQ(tiled()->getGridSize(), Size(1, 3));
    for (int j = 0; j < 3; ++j) {
        const float moved = tiled()->getTile(Vec2(0, j)).bl.x - tiled()->getOriginalTile(Vec2(0, j)).bl.x;
        EXPECT_EQ(moved, j % 2 == 0 ? -64.0f : 64.0f) << j;
    }

    // WavesTiles3D keeps each tile flat; JumpTiles3D moves neighbours in
    // opposite phase.
    run(WavesTiles3D::create(1, Size(4, 3), 2, 30), 0.1f);
    const Quad3 wave = tiled()->getTile(Vec2(2, 1));
    EXPECT_TRUE(wave.bl.z == wave.br.z && wave.tl.z == wave.tr.z && wave.bl.z == wave.tr.z);
    EXPECT_NE(wave.bl.z, 0.0f);
    run(JumpTiles3D::create(1, Size(4, 3), 1, 30), 0.125f);
    EXPECT_FLOAT_EQ(tiled()->getTile(Vec2(0, 0)).bl.z, -tiled()->getTile(Vec2(1, 0)).bl.z);
    EXPECT_NE(tiled()->getTile(Vec2(0, 0)).bl.z, 0.0f);
}

// Range 0 took a remainder by zero: the vertices and tiles stay at rest.
TEST_F(GridActionsTest, ShakesOfRangeZeroLeaveTheGridAtRest) {
    run(Shaky3D::create(1, Size(4, 4), 0, true), 0.5f);
    EXPECT_EQ(grid3D()->getVertices(), Grid3D::create(Size(4, 4), Rect(0, 0, 480, 320))->getVertices());
    const std::vector<float> restTiles = TiledGrid3D::create(Size(4, 4), Rect(0, 0, 480, 320))->getVertices();
    run(ShakyTiles3D::create(1, Size(4, 4), 0, true), 0.5f);
    EXPECT_EQ(tiled()->getVertices(), restTiles);
    run(ShatteredTiles3D::create(1, Size(4, 4), 0, true), 0.5f);
    EXPECT_EQ(tiled()->getVertices(), restTiles);
    // A real range moves them, by less than the range.
    run(ShakyTiles3D::create(1, Size(4, 4), 3, false), 0.5f);
    EXPECT_NE(tiled()->getVertices(), restTiles);
    const Quad3 shaken = tiled()->getTile(Vec2(1, 1));
    EXPECT_LE(std::fabs(shaken.bl.x - 120), 3.0f);
}

TEST_F(GridActionsTest, TilesOutsideTheGridAreNeitherReadNorWritten) {
    FadeOutTRTiles* fade = run(FadeOutTRTiles::create(1, Size(2, 2)), 1);
    const std::vector<float> before = tiled()->getVertices();
    fade->turnOnTile(Vec2(2, 0));
    fade->turnOffTile(Vec2(0, 5));
    fade->transformTile(Vec2(-1, 0), 0.5f);
    EXPECT_EQ(tiled()->getVertices(), before);
    TurnOffTiles* off = run(TurnOffTiles::create(1, Size(2, 2), 3), 0);
    off->turnOffTile(Vec2(7, 7));
    EXPECT_EQ(tiled()->getVertices(), TiledGrid3D::create(Size(2, 2), Rect(0, 0, 480, 320))->getVertices());
}

TEST_F(GridActionsTest, TheAmplitudeWrappersScaleTheEffectsAmplitude) {
    Waves3D* waves = Waves3D::create(1, Size(2, 2), 1, 40);
    AccelDeccelAmplitude* wrapper = AccelDeccelAmplitude::create(waves, 1);
    wrapper->startWithTarget(node);
    for (const auto& [t, amplitude] : std::vector<std::pair<float, float>>{{0.25f, 20}, {0.5f, 40}, {0.75f, 20}}) {
        wrapper->update(t);
        EXPECT_FLOAT_EQ(waves->getAmplitude() * waves->getAmplitudeRate(), amplitude) << t;
    }
    AccelAmplitude* accel = AccelAmplitude::create(Waves3D::create(1, Size(2, 2), 1, 40), 1);
    accel->startWithTarget(node);
    accel->update(0.25f);
    DeccelAmplitude* deccel = DeccelAmplitude::create(Liquid::create(1, Size(2, 2), 1, 40), 1);
    deccel->startWithTarget(node);
    deccel->update(0.25f);
    EXPECT_NE(accel->clone(), nullptr);
    EXPECT_EQ(AccelAmplitude::create(nullptr, 1), nullptr);
}

TEST_F(GridActionsTest, GridsAreFreshUnlessHeldForReuseAndStopGridSwitchesThemOff) {
    // Without a reuse the next effect gets a fresh grid.
    run(Waves3D::create(1, Size(4, 4), 1, 40), 0.3f);
    GridBase* waved = node->getGrid();
    run(Lens3D::create(1, Size(4, 4), Vec2(240, 160), 100), 0);
    EXPECT_NE(node->getGrid(), waved);
    EXPECT_FALSE(waved->isActive());

    // With ReuseGrid(1) the lens continues on the waved grid.
    Waves3D* waves = run(Waves3D::create(1, Size(4, 4), 1, 40), 0.3f);
    waved = node->getGrid();
    const Vec3 wavedVertex = grid3D()->getVertex(Vec2(2, 2));
    run(ReuseGrid::create(1), 0);
    EXPECT_EQ(waved->getReuseGrid(), 1);
    run(Lens3D::create(1, Size(4, 4), Vec2(0, 0), 1), 0);
    EXPECT_EQ(node->getGrid(), waved);
    EXPECT_EQ(waved->getReuseGrid(), 0);
    EXPECT_EQ(grid3D()->getOriginalVertex(Vec2(2, 2)), wavedVertex);
    (void)waves;

    // ReuseGrid(1) and a lens of another size: the grid stays as it is, and the
    // lens stays inside it.
    run(ReuseGrid::create(1), 0);
    const std::vector<float> held = grid3D()->getVertices();
    run(Lens3D::create(1, Size(8, 8), Vec2(240, 160), 300), 0);
    EXPECT_EQ(node->getGrid(), waved);
    EXPECT_EQ(waved->getReuseGrid(), 1);

    // StopGrid switches it off; on an inactive grid or none it does nothing,
    // and ReuseGrid then leaves the count alone.
    run(StopGrid::create(), 0);
    EXPECT_FALSE(waved->isActive());
    run(StopGrid::create(), 0);
    run(ReuseGrid::create(3), 0);
    EXPECT_EQ(waved->getReuseGrid(), 1);
    NodeGrid* bare = NodeGrid::create();
    StopGrid::create()->startWithTarget(bare);
    EXPECT_EQ(bare->getGrid(), nullptr);
    (void)held;

    // In a sequence on the action manager.
    NodeGrid* sequenced = NodeGrid::create(Rect(0, 0, 480, 320));
    sequenced->onEnter();
    sequenced->runAction(Sequence::create(Waves3D::create(0.5f, Size(4, 4), 1, 40), StopGrid::create(), nullptr));
    Director::getInstance()->getScheduler()->update(0);
    Director::getInstance()->getScheduler()->update(0.25f);
    ASSERT_NE(sequenced->getGrid(), nullptr);
    EXPECT_TRUE(sequenced->getGrid()->isActive());
    Director::getInstance()->getScheduler()->update(0.5f);
    EXPECT_FALSE(sequenced->getGrid()->isActive());
    sequenced->onExit();
}

// An effect whose grid is refused (more cells than a grid takes) used to walk
// its own size over whatever grid an earlier effect had left on the node.
TEST_F(GridActionsTest, AnEffectWhoseGridIsRefusedChangesNoEarlierGrid) {
    struct Case {
        const char* name;
        GridAction* small;
        GridAction* refused;
    };
    const std::vector<Case> cases = {
        {"Waves3D", Waves3D::create(1, Size(4, 4), 1, 40), Waves3D::create(1, Size(300, 300), 1, 40)},
        {"Liquid", Liquid::create(1, Size(4, 4), 1, 40), Liquid::create(1, Size(300, 300), 1, 40)},
        {"ShuffleTiles", ShuffleTiles::create(1, Size(4, 4), 7), ShuffleTiles::create(1, Size(200, 200), 7)},
        {"TurnOffTiles", TurnOffTiles::create(1, Size(4, 4), 3), TurnOffTiles::create(1, Size(200, 200), 3)},
        {"WavesTiles3D", WavesTiles3D::create(1, Size(4, 4), 1, 40), WavesTiles3D::create(1, Size(200, 200), 1, 40)},
        {"SplitRows", SplitRows::create(1, 3), SplitRows::create(1, 20000)},
    };
    for (const Case& c : cases) {
        run(c.small, 0);
        GridBase* earlier = node->getGrid();
        ASSERT_NE(earlier, nullptr) << c.name;
        std::vector<float> before = grid3D() ? grid3D()->getVertices() : tiled()->getVertices();
        run(c.refused, 0.5f);
        c.refused->update(1);
        EXPECT_EQ(node->getGrid(), earlier) << c.name;
        EXPECT_EQ(grid3D() ? grid3D()->getVertices() : tiled()->getVertices(), before) << c.name;
    }
}

// Sizes a grid could never take, on a grid node and on a plain node: no
// walk over the cells and no arrays of them (60,000 x 60,000 tiles would be
// tens of gigabytes and billions of steps).
TEST_F(GridActionsTest, HugeEffectSizesDoNoPerCellWork) {
    const Size huge(60000, 60000);
    Node* plain = makeNode();
    for (Node* target : {static_cast<Node*>(node), plain}) {
        for (GridAction* effect :
             std::vector<GridAction*>{Waves3D::create(1, huge, 1, 40), Twirl::create(1, huge, Vec2(1, 1), 1, 1),
                                      ShuffleTiles::create(1, huge, 1), TurnOffTiles::create(1, huge, 1),
                                      ShakyTiles3D::create(1, huge, 2, true), FadeOutTRTiles::create(1, huge)}) {
            effect->startWithTarget(target);
            effect->update(0.5f);
            effect->update(1);
        }
    }
    EXPECT_EQ(node->getGrid(), nullptr);
}

// A failed cast was used as the grid node: now the target is left alone.
TEST_F(GridActionsTest, TargetsThatAreNotGridNodesAreLeftAloneWithOneLogLine) {
    Node* plain = makeNode();
    Waves3D* waves = Waves3D::create(1, Size(4, 4), 1, 40);
    waves->startWithTarget(plain);
    waves->update(0.5f);
    waves->startWithTarget(plain);
    StopGrid::create()->startWithTarget(plain);
    ReuseGrid::create(1)->startWithTarget(plain);
    EXPECT_EQ(std::count_if(loggedLines().begin(), loggedLines().end(),
                            [](const std::string& line) { return line.find("GridAction") == 0; }),
              1);
    EXPECT_TRUE(logged("StopGrid: the target is no NodeGrid; it is left alone"));
    EXPECT_TRUE(logged("ReuseGrid: the target is no NodeGrid; it is left alone"));
}

TEST_F(GridActionsTest, ReversesPlayACopyBackwards) {
    Waves3D* waves = Waves3D::create(1, Size(4, 4), 1, 40);
    ActionInterval* reversed = waves->reverse();
    ASSERT_NE(reversed, nullptr);
    reversed->startWithTarget(node);
    reversed->update(1);
    const std::vector<float> atEnd = grid3D()->getVertices();
    run(Waves3D::create(1, Size(4, 4), 1, 40), 0);
    EXPECT_EQ(grid3D()->getVertices(), atEnd) << "the reverse at 1 is the effect at 0";
    EXPECT_NE(StopGrid::create()->reverse(), nullptr);
    EXPECT_NE(ReuseGrid::create(2)->clone(), nullptr);
}

}  // namespace
}  // namespace stage2d::test
