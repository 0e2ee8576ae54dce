// In a run of long frames the director keeps a frame and shows it only once
// the next frame's first camera has visited the scene: that frame's start
// (the kept frame shown, the buffers cleared, the first camera's frame
// buffer, viewport and background) waits for the visit. The picture such a
// frame draws is the one the same scene draws in a frame that starts at once,
// for cameras with brushes and frame buffers, depth, and a script that draws
// in the middle of the visit. Every swap leaves the buffers filled with
// leftovers, as a real swap may: a frame start that runs late, early, or not
// at all shows in the picture.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scripting/LeftoverSceneFixture.h"
#include "renderer/core/DeferredFrameStart.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/FrameBuffer.h"
#include "renderer/gl/RenderTarget.h"
#include "scene/layer/LayerColor.h"
#include "scene/node/Camera.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/sprite/Sprite.h"

namespace {

using stage2d::test::DesignView;
using stage2d::test::kLeftover;
using stage2d::test::LeftoverView;
using stage2d::test::Pixel;
using std::chrono::milliseconds;

constexpr int kWidth = static_cast<int>(DesignView::kWidth);
constexpr int kHeight = static_cast<int>(DesignView::kHeight);

// Visited first of the scene's children, by every camera: it writes down the
// swaps made when each visit of the frame reached it.
class VisitProbe : public stage2d::Node {
public:
    explicit VisitProbe(const LeftoverView& view) : _view(view) {}
    void visit(stage2d::Renderer* renderer, const stage2d::Mat4& parentTransform, uint32_t parentFlags) override {
        swapsAtVisits.push_back(_view.swaps);
        Node::visit(renderer, parentTransform, parentFlags);
    }

    std::vector<int> swapsAtVisits;

private:
    const LeftoverView& _view;
};

// Renders the queue from its own visit, as a node drawing at once may: what
// is queued so far is drawn then. It writes down, for each render, whether
// the frame's start was still owed and the swaps made before and after it.
class QueueRenderingNode : public stage2d::Node {
public:
    explicit QueueRenderingNode(const LeftoverView& view) : _view(view) {}
    void visit(stage2d::Renderer* renderer, const stage2d::Mat4& parentTransform, uint32_t parentFlags) override {
        Node::visit(renderer, parentTransform, parentFlags);
        Render render{stage2d::DeferredFrameStart::owed(), _view.swaps, 0};
        renderer->render();
        render.swapsAfter = _view.swaps;
        renders.push_back(render);
    }

    struct Render {
        bool owed;
        int swapsBefore, swapsAfter;
    };
    std::vector<Render> renders;

private:
    const LeftoverView& _view;
};

// Takes the camera visiting it out of the scene when that is not the default
// camera, writing down whether the frame's start was still owed then.
class CameraTaker : public stage2d::Node {
public:
    void visit(stage2d::Renderer* renderer, const stage2d::Mat4& parentTransform, uint32_t parentFlags) override {
        auto* camera = const_cast<stage2d::Camera*>(stage2d::Camera::getVisitingCamera());
        if (camera && camera->getCameraFlag() != stage2d::CameraFlag::DEFAULT && camera->getParent()) {
            owedAtTakes.push_back(stage2d::DeferredFrameStart::owed());
            camera->removeFromParent();
        }
        Node::visit(renderer, parentTransform, parentFlags);
    }

    std::vector<bool> owedAtTakes;
};

class DeferredFrameStartPictureTest : public LeftoverSceneTest {
protected:
    void SetUp() override {
        LeftoverSceneTest::SetUp();
        watch();
    }

    // The probe is the scene's first child, and every frame's picture is
    // read once the frame is drawn.
    void watch() {
        probe = new VisitProbe(*drawnThrough);
        probe->autorelease();
        scene->addChild(probe, -1000);
        director->getEventDispatcher()->addCustomEventListener("director_after_draw", [this](stage2d::EventCustom*) {
            GLint bound = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            EXPECT_EQ(static_cast<GLuint>(bound), target->framebuffer()) << "the frame ends on the back buffer";
            picture.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        });
    }

    // A fresh engine, director, scene and view for the next case.
    void reopen() {
        EXPECT_EQ(run("scene = nil collectgarbage()"), "");
        closeEngine();
        releaseTheView();
        work = milliseconds(0);
        openEngine();
        watch();
    }

    static int count(const std::vector<uint8_t>& picture, const Pixel& colour) {
        int found = 0;
        for (size_t i = 0; i + 3 < picture.size(); i += 4) {
            if (Pixel{picture[i], picture[i + 1], picture[i + 2], picture[i + 3]} == colour) ++found;
        }
        return found;
    }

    VisitProbe* probe = nullptr;
    std::vector<uint8_t> picture;
};

// Where two pictures first differ, and in how many pixels.
::testing::AssertionResult samePicture(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "sizes differ";
    int differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < expected.size(); i += 4) {
        if (std::equal(expected.begin() + static_cast<std::ptrdiff_t>(i),
                       expected.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                       actual.begin() + static_cast<std::ptrdiff_t>(i))) {
            continue;
        }
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    const size_t pixel = first / 4;
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << pixel % kWidth << ", "
                                         << pixel / kWidth << "): expected " << +expected[first] << ","
                                         << +expected[first + 1] << "," << +expected[first + 2] << ","
                                         << +expected[first + 3] << ", drawn " << +actual[first] << ","
                                         << +actual[first + 1] << "," << +actual[first + 2] << ","
                                         << +actual[first + 3];
}

// The depth of a point of the scene as `camera` sees it, in the device
// coordinates a depth brush takes (-1 near, 1 far).
float deviceDepth(stage2d::Camera* camera, const stage2d::Vec3& point) {
    stage2d::Vec4 clip;
    camera->getViewProjectionMatrix().transformVector(stage2d::Vec4(point.x, point.y, point.z, 1), &clip);
    return clip.z / clip.w;
}

TEST_F(DeferredFrameStartPictureTest, AFrameWhoseStartWaitsForTheVisitDrawsWhatAFrameStartedAtOnceDraws) {
    using stage2d::CameraBackgroundBrush;
    using stage2d::CameraFlag;
    using stage2d::Color4B;
    using stage2d::Color4F;
    const Pixel black{0, 0, 0, 255};
    const Pixel red{255, 0, 0, 255};
    const Pixel green{0, 255, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    const Pixel yellow{255, 255, 0, 255};
    const Pixel white{255, 255, 255, 255};
    const Pixel teal{0, 128, 128, 255};
    struct Case {
        const char* what;
        std::function<void()> build;
        // Colours the picture shows, and those it must not: the scene draws
        // what the case is about.
        std::vector<Pixel> shown, hidden;
        bool visited = true;
        // What else the frame that started after its visit must show.
        std::function<void()> afterwards = [] {};
    };
    QueueRenderingNode* rendering = nullptr;
    CameraTaker* taker = nullptr;
    const Case cases[] = {
        {"the default camera only",
         [this] {
             scene->addChild(square(Color4B(255, 0, 0, 255), 100, 100, 300));
             scene->addChild(square(Color4B(0, 255, 0, 128), 250, 200, 300));
         },
         {black, red},
         {}},
        {"two cameras, the first with a colour brush",
         [this] {
             auto* first = stage2d::Camera::create();
             first->setCameraFlag(CameraFlag::USER1);
             first->setDepth(-1);
             first->setBackgroundBrush(CameraBackgroundBrush::createColorBrush(Color4F(0, 0, 1, 1), 1));
             scene->addChild(first);
             auto* seenFirst = square(Color4B(255, 255, 0, 255), 100, 100, 300);
             seenFirst->setCameraMask(static_cast<unsigned short>(CameraFlag::USER1));
             scene->addChild(seenFirst);
             scene->addChild(square(Color4B(255, 0, 0, 255), 300, 200, 300));
         },
         {blue, yellow, red},
         {black}},
        {"the first camera drawing into a frame buffer a sprite shows",
         [this] {
             namespace exp = stage2d::experimental;
             constexpr unsigned int kSide = 128;
             auto* frameBuffer = exp::FrameBuffer::create(1, kSide, kSide);
             auto* colour = exp::RenderTarget::create(kSide, kSide);
             frameBuffer->attachRenderTarget(colour);
             frameBuffer->attachDepthStencilTarget(exp::RenderTargetDepthStencil::create(kSide, kSide));
             frameBuffer->setClearColor(Color4F(0, 128 / 255.0f, 128 / 255.0f, 1));
             auto* first = stage2d::Camera::createOrthographic(kSide, kSide, -1024, 1024);
             first->setCameraFlag(CameraFlag::USER2);
             first->setDepth(-1);
             first->setFrameBufferObject(frameBuffer);
             first->setViewport(exp::Viewport{0.25f, 0.25f, 0.5f, 0.5f});
             first->setBackgroundBrush(CameraBackgroundBrush::createColorBrush(Color4F(0, 1, 0, 1), 1));
             scene->addChild(first);
             auto* seenFirst = square(Color4B(255, 255, 255, 255), 32, 32, 32);
             seenFirst->setCameraMask(static_cast<unsigned short>(CameraFlag::USER2));
             scene->addChild(seenFirst);
             auto* shown = stage2d::Sprite::createWithTexture(colour->getTexture2D());
             shown->setPosition(480, 320);
             shown->setScale(2);
             scene->addChild(shown);
         },
         {black, teal, green, white},
         {}},
        {"a depth brush between two layers",
         [this] {
             director->setDepthTest(true);
             auto* front = square(Color4B(255, 0, 0, 255), 100, 100, 300);
             front->setPositionZ(50);
             auto* back = square(Color4B(0, 0, 255, 255), 250, 200, 300);
             back->setPositionZ(-50);
             scene->addChild(front);
             scene->addChild(back);
             stage2d::Camera* camera = scene->getDefaultCamera();
             const float depth = (deviceDepth(camera, stage2d::Vec3(250, 250, 50)) +
                                  deviceDepth(camera, stage2d::Vec3(300, 300, -50))) /
                                 2;
             camera->setBackgroundBrush(CameraBackgroundBrush::createDepthBrush(depth));
         },
         {black, red},
         {blue}},
        {"a script drawing in the middle of the visit",
         [this] {
             // A list view lays its items out when it is visited, and the
             // move of its inner container reaches the script's listener
             // there: each frame's update changes its margins, so each
             // frame's visit runs the listener, which draws at once. The
             // list itself is out of sight.
             ASSERT_EQ(run("local list = ccui.ListView:create()\n"
                           "list:setContentSize({width = 100, height = 60})\n"
                           "list:setPosition(-400, -400)\n"
                           "for _ = 1, 4 do\n"
                           "    local item = ccui.Widget:create()\n"
                           "    item:setContentSize({width = 100, height = 20})\n"
                           "    list:pushBackCustomItem(item)\n"
                           "end\n"
                           "scene:addChild(list)\n"
                           "list:addScrollViewEventListener(function()\n"
                           "    cc.DrawPrimitives.drawSolidRect({x = 200, y = 150}, {x = 500, y = 400},\n"
                           "                                   {r = 1, g = 1, b = 0, a = 1})\n"
                           "end)\n"
                           "local frames = 0\n"
                           "cc.Director:getInstance():getScheduler():scheduleScriptFunc(function()\n"
                           "    frames = frames + 1\n"
                           "    list:setItemsMargin(frames % 2 * 5)\n"
                           "end, 0, false)\n"),
                       "");
             scene->addChild(square(Color4B(255, 0, 0, 255), 400, 300, 300));
         },
         {black, yellow, red},
         {}},
        // What is queued before the node is drawn by its render, which
        // starts the frame first; the rest by the camera's.
        {"a node rendering the queue in the middle of the visit",
         [this, &rendering] {
             scene->addChild(square(Color4B(255, 0, 0, 255), 100, 100, 300));
             rendering = new QueueRenderingNode(*drawnThrough);
             rendering->autorelease();
             rendering->addChild(square(Color4B(0, 255, 0, 255), 250, 200, 300));
             scene->addChild(rendering);
             scene->addChild(square(Color4B(0, 0, 255, 255), 400, 300, 300));
         },
         {black, red, green, blue},
         {},
         true,
         [&rendering] {
             ASSERT_FALSE(rendering->renders.empty());
             EXPECT_FALSE(rendering->renders.front().owed) << "a frame started at once";
             const QueueRenderingNode::Render last = rendering->renders.back();
             EXPECT_TRUE(last.owed) << "the render came before the frame's start";
             EXPECT_EQ(last.swapsAfter, last.swapsBefore + 1) << "the render showed the kept frame";
         }},
        // Every update puts a fresh first camera into the scene, and the
        // node takes it out when its visit reaches it: in the frame that
        // waits, before that camera's own start has run.
        {"the first of two cameras taken out by a node of its visit",
         [this, &taker] {
             taker = new CameraTaker();
             taker->autorelease();
             scene->addChild(taker, -500);
             auto* seenFirst = square(Color4B(255, 255, 0, 255), 100, 100, 300);
             seenFirst->setCameraMask(static_cast<unsigned short>(CameraFlag::USER1));
             scene->addChild(seenFirst);
             scene->addChild(square(Color4B(255, 0, 0, 255), 300, 200, 300));
             constexpr int kFirstCamera = 7;
             director->getEventDispatcher()->addCustomEventListener(
                 "director_after_update", [this](stage2d::EventCustom*) {
                     if (scene->getChildByTag(kFirstCamera)) return;
                     auto* first = stage2d::Camera::create();
                     first->setCameraFlag(CameraFlag::USER1);
                     first->setDepth(-1);
                     first->setBackgroundBrush(CameraBackgroundBrush::createColorBrush(Color4F(0, 0, 1, 1), 1));
                     first->setTag(kFirstCamera);
                     scene->addChild(first);
                 });
         },
         {blue, yellow, red},
         {black},
         true,
         [&taker] {
             ASSERT_EQ(taker->owedAtTakes.size(), 5u) << "one camera taken each frame";
             EXPECT_FALSE(taker->owedAtTakes.front()) << "a frame started at once";
             EXPECT_TRUE(taker->owedAtTakes.back()) << "taken before the frame's start";
         }},
        // Nothing visits the scene: its frame starts all the same.
        {"no camera to visit",
         [this] {
             scene->addChild(square(Color4B(255, 0, 0, 255), 100, 100, 300));
             scene->getDefaultCamera()->setVisible(false);
         },
         {black},
         {red},
         false},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) reopen();
        first = false;
        c.build();

        // The scene's first frames, shown at once; the second is the picture
        // of a frame that starts before its visit.
        work = milliseconds(0);
        director->mainLoop();
        director->mainLoop();
        const std::vector<uint8_t> startedAtOnce = picture;
        for (const Pixel& colour : c.shown) EXPECT_GT(count(startedAtOnce, colour), 0) << "a colour shown is missing";
        for (const Pixel& colour : c.hidden) EXPECT_EQ(count(startedAtOnce, colour), 0) << "a hidden colour shows";
        EXPECT_EQ(count(startedAtOnce, kLeftover), 0) << "leftovers show";

        // Long frames: the first is shown at once, the second kept, and the
        // third starts once its first camera has visited the scene.
        work = milliseconds(20);
        director->mainLoop();
        director->mainLoop();
        const int swapsWithAFrameKept = drawnThrough->swaps;
        probe->swapsAtVisits.clear();
        picture.clear();
        director->mainLoop();
        ASSERT_EQ(!probe->swapsAtVisits.empty(), c.visited);
        if (c.visited) {
            EXPECT_EQ(probe->swapsAtVisits.front(), swapsWithAFrameKept)
                << "the visit ran before the kept frame was shown";
        }
        EXPECT_EQ(drawnThrough->swaps, swapsWithAFrameKept + 1) << "the kept frame shown, this one kept";
        EXPECT_TRUE(samePicture(startedAtOnce, picture));
        EXPECT_TRUE(stage2d::test::noGLError());
        c.afterwards();
    }
}

}  // namespace
