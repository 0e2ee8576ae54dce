// The director's statistics drawn as label atlases over the built-in glyphs,
// through the text library's link to the director, read back as pixels.
#include <gtest/gtest.h>

#include "engine/text/label/LabelTestSupport.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/DirectorStatistics.h"
#include "text/label/LabelAtlas.h"
#include "text/label/TextDirectorLink.h"

namespace stage2d {
namespace {

class StatisticsLabelsTest : public label_test::LabelGLTest {
protected:
    void SetUp() override {
        LabelGLTest::SetUp();
        connectTextToDirector();
        cache = new TextureCache();
    }
    void TearDown() override {
        statistics.reset(cache);
        cache->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        LabelGLTest::TearDown();
    }

    // One statistics update drawn into the cleared target.
    void drawUpdate(float deltaTime) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GL::invalidateStateCache();
        renderer->clearDrawStats();
        statistics.update(deltaTime, 0.016f, renderer.get(), cache, 1.0f, Vec2(0, 0));
        renderer->render();
        glFinish();
    }

    static std::string textOf(Node* label) {
        auto* atlas = dynamic_cast<LabelAtlas*>(label);
        return atlas ? atlas->getString() : "(not a label atlas)";
    }

    TextureCache* cache = nullptr;
    DirectorStatistics statistics;
};

TEST_F(StatisticsLabelsTest, TheThreeLinesAreLabelAtlasesDrawnInTheCorner) {
    drawUpdate(0.6f);  // one frame of 0.6 s: the rate is written at once
    ASSERT_NE(statistics.getFrameRateLabel(), nullptr);
    EXPECT_EQ(textOf(statistics.getFrameRateLabel()), "1.7 / 0.016");
    EXPECT_EQ(textOf(statistics.getDrawCallsLabel()), statistics.getDrawCallsText());
    EXPECT_EQ(textOf(statistics.getVerticesLabel()), statistics.getVerticesText());
    auto* rate = dynamic_cast<LabelAtlas*>(statistics.getFrameRateLabel());
    EXPECT_EQ(rate->getTexture(), cache->getTextureForKey(DirectorStatistics::kGlyphTextureKey));
    EXPECT_EQ(rate->getContentSize(), Size(11 * 12, 32));

    // The glyphs light the corner, lines 22 points apart, and nothing beyond
    // the longest line.
    const auto lit = countPixels(Rect(0, 0, 11 * 12, 2 * 22 + 32), label_test::isLit);
    EXPECT_GT(lit.inside, 100);
    EXPECT_EQ(lit.outside, 0);
    EXPECT_GT(countPixels(Rect(0, 0, 11 * 12, 22), label_test::isLit).inside, 20);  // the rate's own line
}

}  // namespace
}  // namespace stage2d
