/*
 * Checks the frame-rate, draw-call and vertex figures at three levels: the built-in glyph image
 * and its cached texture, the texts and labels of a DirectorStatistics fed by hand, and the
 * smoothed seconds per frame of real main loop passes. Time comes from a driven clock that the
 * view advances inside its buffer swap, so a frame lasts exactly what a test sets. Labels are made
 * through hooks that hand back plain nodes and record the texts. Those hooks are global and point
 * into the fixture, so they have to be cleared before it goes.
 */
#include "scene/director/DirectorStatistics.h"

#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/StatisticsImage.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"
#include "support/DrivenGameClock.h"
#include "support/GLContext.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace stage2d {
namespace {

// The clock pointer must be set before the first swap, because swapBuffers() uses it unchecked.
// SetUp() does so before the director gets the view.
class StatisticsView : public GLView {
public:
    StatisticsView() {
        setFrameSize(960, 640);
        setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    // A frame's work takes `frameTime` on the test's game clock.
    void swapBuffers() override { clock->advance(frameTime); }
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return nullptr; }

    test::DrivenGameClock* clock = nullptr;
    std::chrono::microseconds frameTime{0};
};

// Label hooks of the test: plain nodes, every text written recorded.
struct RecordedLabels {
    // One entry per label made, in the order of creation, holding the text and the glyph arguments
    // joined by spaces.
    std::vector<std::string> created;
    // Does not say which label was written, so the texts themselves and their order have to tell.
    std::vector<std::string> written;
};

class DirectorStatisticsTest : public test::GLContextTest {
protected:
    void SetUp() override {
        test::GLContextTest::SetUp();
        director = Director::getInstance();
        view = new StatisticsView();
        view->clock = &gameClock;
        director->setOpenGLView(view);
        // Gives up the reference from new; the view now lives on the director's, and the raw
        // pointer is good only as long as that is held.
        view->release();
    }
    void TearDown() override {
        // The installed hooks capture this fixture, so they must go before it is destroyed, or a
        // later label update would call into a dead object.
        setStatisticsLabelHooks({});
        if (Director::hasInstance()) director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void installLabelHooks() {
        StatisticsLabelHooks hooks;
        hooks.create = [this](const std::string& text, Texture2D* glyphs, int width, int height, int first) {
            // An entry such as "00.0 999 12x32 ." reads: text, width of the glyph texture, cell
            // size, and the first character of the glyph strip.
            labels.created.push_back(text + " " + std::to_string(glyphs->getPixelsWide()) + " " +
                                     std::to_string(width) + "x" + std::to_string(height) + " " +
                                     std::string(1, static_cast<char>(first)));
            return Node::create();
        };
        hooks.setString = [this](Node*, const std::string& text) { labels.written.push_back(text); };
        setStatisticsLabelHooks(hooks);
    }

    // Frames last what the test says, never what a loaded machine takes:
    // a first frame of half a second would already change the figures.
    test::DrivenGameClock gameClock;
    Director* director = nullptr;
    StatisticsView* view = nullptr;
    RecordedLabels labels;
};

TEST_F(DirectorStatisticsTest, TheGlyphsAreOurImageRegisteredAsA4444Texture) {
    const auto file = test::sourceDir() / "engine/renderer/core/resources/statistics_glyphs.png";
    // A changed PNG whose built-in copy was not renewed shows up here if the sizes differ.
    EXPECT_EQ(cc_fps_images_len(), std::filesystem::file_size(file));
    Image* image = new Image();
    ASSERT_TRUE(image->initWithImageData(cc_fps_images_png(), cc_fps_images_len()));
    EXPECT_EQ(image->getWidth(), 999);
    EXPECT_EQ(image->getHeight(), 54);
    image->release();

    // A default other than RGBA4444 is set first; otherwise the check for the restored value below
    // could not tell restoring from leaving 4444 behind.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    director->setDisplayStats(true);
    director->mainLoop();
    Texture2D* glyphs = director->getTextureCache()->getTextureForKey(DirectorStatistics::kGlyphTextureKey);
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->getPixelsWide(), 999);
    EXPECT_EQ(glyphs->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), PixelFormat::RGBA8888);  // restored
    // Without a label layer the figures are kept and nothing is drawn.
    EXPECT_EQ(director->getStatistics().getFrameRateLabel(), nullptr);
    EXPECT_EQ(director->getStatistics().getFrameRateText(), "00.0");
}

TEST_F(DirectorStatisticsTest, TextsChangeAfterHalfASecondAndWhenCountsChange) {
    installLabelHooks();
    // A separate object, not the director's, so that every argument of update() is chosen here and
    // no main loop pass adds to the gathered time.
    DirectorStatistics statistics;
    Renderer* renderer = director->getRenderer();
    TextureCache* cache = director->getTextureCache();
    renderer->clearDrawStats();
    renderer->addDrawnBatches(7);
    renderer->addDrawnVertices(1234);

    // The first update makes the three labels with placeholder texts and then writes both counts.
    // Labels stack upwards from the given origin in steps of 22: y is 6, 28 and 50.
    statistics.update(0.2f, 0.02f, renderer, cache, 1.0f, Vec2(5, 6));
    EXPECT_EQ(labels.created, (std::vector<std::string>{"00.0 999 12x32 .", "000 999 12x32 .", "00000 999 12x32 ."}));
    EXPECT_EQ(statistics.getFrameRateLabel()->getPosition(), Vec2(5, 6));
    EXPECT_EQ(statistics.getDrawCallsLabel()->getPosition(), Vec2(5, 28));
    EXPECT_EQ(statistics.getVerticesLabel()->getPosition(), Vec2(5, 50));
    // Counts are right-aligned in six columns: five spaces before 7, two before 1234.
    EXPECT_EQ(statistics.getDrawCallsText(), "GL calls:     7");
    EXPECT_EQ(statistics.getVerticesText(), "GL verts:  1234");

    statistics.update(0.2f, 0.02f, renderer, cache, 1.0f, Vec2(5, 6));
    EXPECT_EQ(statistics.getFrameRateText(), "00.0");  // 0.4 s gathered
    // The third update brings the gathered time to 0.6 s, past the half second, so the rate is
    // written: 3 / 0.6 = 5.0, followed by the seconds per frame to three decimals.
    statistics.update(0.2f, 0.02f, renderer, cache, 1.0f, Vec2(5, 6));
    EXPECT_EQ(statistics.getFrameRateText(), "5.0 / 0.020");  // 3 frames in 0.6 s
    // Unchanged counts are not written again.
    EXPECT_EQ(labels.written, (std::vector<std::string>{"GL calls:     7", "GL verts:  1234", "5.0 / 0.020"}));

    // A new content scale factor rebuilds the labels with their texts, scaled down.
    labels.created.clear();
    // The rebuild itself happens in the next update(), which starts the new labels with the
    // current texts instead of the placeholders.
    statistics.markDirty();
    statistics.update(0.1f, 0.02f, renderer, cache, 2.0f, Vec2(0, 0));
    EXPECT_EQ(labels.created, (std::vector<std::string>{"5.0 / 0.020 999 12x32 .", "GL calls:     7 999 12x32 .",
                                                        "GL verts:  1234 999 12x32 ."}));
    EXPECT_EQ(statistics.getVerticesLabel()->getScale(), 0.5f);
    // At factor 2 the step of 22 shrinks to 11, which puts the third label at 2 * 11 = 22.
    EXPECT_EQ(statistics.getVerticesLabel()->getPosition(), Vec2(0, 22));

    // Takes the texture out of the cache as well, so the cache passed here must be the one
    // update() used.
    statistics.reset(cache);
    EXPECT_EQ(cache->getTextureForKey(DirectorStatistics::kGlyphTextureKey), nullptr);
    EXPECT_EQ(statistics.getFrameRateLabel(), nullptr);
    EXPECT_EQ(statistics.getFrameRateText(), "00.0");
}

TEST_F(DirectorStatisticsTest, SecondsPerFrameAreSmoothed) {
    // The average is static state that outlives a test, so its starting value is unknown here. The
    // first call only reads a base; the second must give 0.1 * 0.5 + 0.9 * base.
    const float first = DirectorStatistics::smoothSecondsPerFrame(0.5f);
    EXPECT_FLOAT_EQ(DirectorStatistics::smoothSecondsPerFrame(0.5f), 0.05f + 0.9f * first);

    // A frame of 250 ms on the director's clock, from its delta-time reading
    // to after the swap, goes into the smoothed figure.
    view->frameTime = std::chrono::milliseconds(250);
    director->setDisplayStats(true);
    // This call feeds in another sample too, but its result is the exact figure that the next
    // frame is blended with.
    const float previous = DirectorStatistics::smoothSecondsPerFrame(0.5f);
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getSecondsPerFrame(), 0.1f * 0.25f + 0.9f * previous);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);  // no time passed before the frame began
    // The clock moves only in the swap, so this pass, reading it at its start, sees the 250 ms of
    // the pass before.
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.25f);  // the previous frame's work
}

}  // namespace
}  // namespace stage2d
