// A depth brush right after the frame's clear would draw a whole-viewport quad
// that writes the depth the clear left there: that draw is left out, and only
// that one. Counted with an occlusion query (the fragments the brush's draw
// produced), and the buffers compared with what the quad writes.
#include "../DirectorRendererTest.h"
#include "scene/node/CameraBackgroundBrush.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace stage2d::test {
namespace {

class CameraBrushAfterClearTest : public DirectorRendererTest {
protected:
    // Fragments that `draw` produced on the bound frame buffer.
    static GLuint samplesDrawnBy(const std::function<void()>& draw) {
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        draw();
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        glDeleteQueries(1, &query);
        return samples;
    }

    static float depthAt(int x, int y) {
        float depth = -1.0f;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }

    // Blue at depth 0.25: what a previous frame left.
    static void fillAsAPreviousFrame() {
        glClearColor(0, 0, 1, 1);
        glClearDepth(0.25);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
    }

    static constexpr GLuint kWholeView = kView * kView;
};

TEST_F(CameraBrushAfterClearTest, TheBrushDrawsUnlessItWouldRewriteTheClearedDepth) {
    Camera* camera = Camera::createOrthographic(kView, kView, -1, 1);
    const Pixel black{0, 0, 0, 255};
    const Pixel red{255, 0, 0, 255};
    auto depthBrush = [](float depth) { return CameraBackgroundBrush::createDepthBrush(depth); };
    std::unique_ptr<OffscreenTarget> other;
    struct Case {
        const char* what;
        CameraBackgroundBrush* brush;
        std::function<void()> beforeClear;
        std::function<void()> afterClear;
        bool drawn;
        // None where the clear left two colours.
        std::optional<Pixel> colour;
        float depth;
    };
    const Case cases[] = {
        {"right after the clear", depthBrush(1.0f), [] {}, [] {}, false, black, 1.0f},
        {"cleared to another depth", depthBrush(1.0f), [] { glClearDepth(0.25); }, [] { glClearDepth(1.0); }, true,
         black, 1.0f},
        {"the queues drawn since", depthBrush(1.0f), [] {},
         [&] {
             // What the queues' commands wrote.
             glClearDepth(0.25);
             glClear(GL_DEPTH_BUFFER_BIT);
             glClearDepth(1.0);
             renderer->render();
         },
         true, black, 1.0f},
        {"drawn outside the queues since", depthBrush(1.0f), [] {},
         [&] {
             glClearDepth(0.25);
             glClear(GL_DEPTH_BUFFER_BIT);
             glClearDepth(1.0);
             renderer->forgetClearedDepth();
         },
         true, black, 1.0f},
        {"a scissor box limiting the clear", depthBrush(1.0f),
         [] {
             glEnable(GL_SCISSOR_TEST);
             glScissor(0, 0, 4, 4);
         },
         [] { glDisable(GL_SCISSOR_TEST); }, true, std::nullopt, 1.0f},
        {"a depth range ending at 0.5", depthBrush(1.0f), [] {}, [] { glDepthRange(0.0, 0.5); }, true, black, 0.5f},
        {"a polygon offset", depthBrush(1.0f), [] {},
         [] {
             glEnable(GL_POLYGON_OFFSET_FILL);
             glPolygonOffset(0, -4096);
         },
         true, black, 1.0f},
        {"another frame buffer bound", depthBrush(1.0f), [] {},
         [&] {
             other = std::make_unique<OffscreenTarget>(kView, kView);
             fillAsAPreviousFrame();
         },
         true, Pixel{0, 0, 255, 255}, 1.0f},
        {"a brush at depth 0", depthBrush(0.0f), [] {}, [] {}, true, black, 0.5f},
        {"a colour brush", CameraBackgroundBrush::createColorBrush(Color4F(1, 0, 0, 1), 1.0f), [] {}, [] {}, true, red,
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillAsAPreviousFrame();
        camera->setBackgroundBrush(c.brush);
        c.beforeClear();
        renderer->clear();
        c.afterClear();
        const GLuint samples = samplesDrawnBy([&] { camera->clearBackground(); });
        EXPECT_EQ(samples, c.drawn ? kWholeView : 0u);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{kView - 1, kView - 1}, std::pair{7, 9}}) {
            if (c.colour) {
                EXPECT_EQ(OffscreenTarget::pixel(x, y), *c.colour);
            }
            // The offset moves the quad's depth by a step of the buffer's precision.
            EXPECT_NEAR(depthAt(x, y), c.depth, 1e-3);
        }
        EXPECT_TRUE(noGLError());
        other.reset();
        glDepthRange(0.0, 1.0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0, 0);
        renderer->render();
    }
}

// A frame of a scene with two cameras: the first camera's brush follows the
// clear and is left out, the second follows the first's drawing and draws.
TEST_F(CameraBrushAfterClearTest, OnlyTheFirstCameraOfAFrameFollowsTheClear) {
    Scene* scene = Scene::createWithSize(Size(kView, kView));
    Camera* second = Camera::createOrthographic(kView, kView, -1, 1);
    second->setDepth(1);
    scene->addChild(second);
    ASSERT_EQ(scene->getDefaultCamera()->getBackgroundBrush()->getBrushType(), CameraBackgroundBrush::BrushType::DEPTH);
    ASSERT_EQ(second->getBackgroundBrush()->getBrushType(), CameraBackgroundBrush::BrushType::DEPTH);
    scene->onEnter();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        fillAsAPreviousFrame();
        renderer->clear();
        EXPECT_EQ(samplesDrawnBy([&] { scene->render(renderer, Mat4()); }), kWholeView);
        EXPECT_NEAR(depthAt(5, 5), 1.0f, 1e-6);
    }
    scene->onExit();
}

}  // namespace
}  // namespace stage2d::test
