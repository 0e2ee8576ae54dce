#include "scene/director/ScreenCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/AsyncTaskPool.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "platform/desktop/GLView.h"
#include "renderer/image/Image.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;

class FixedView : public GLView {
public:
    FixedView() { setFrameSize(kWidth, kHeight); }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return nullptr; }
};

struct Outcome {
    int calls = 0;
    bool succeeded = false;
    std::string file;
};

// The frame on screen: red over the top half, blue below.
void drawFrame() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth, kHeight / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, kHeight / 2, kWidth, kHeight / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

class ScreenCaptureTest : public test::GLContextTest {
protected:
    void SetUp() override {
        test::GLContextTest::SetUp();
        view = new FixedView();
        director = Director::getInstance();
        director->setOpenGLView(view);
        director->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override {
        if (Director::hasInstance()) Director::getInstance()->release();
        view->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // What the frame loop does after drawing: the capture reads the frame now.
    void endFrame() { director->getEventDispatcher()->dispatchCustomEvent("director_after_draw"); }

    // Ticks the scheduler until the outcome arrives; the deadline only ends a failing test.
    void waitFor(const Outcome& outcome, int calls) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (outcome.calls < calls && std::chrono::steady_clock::now() < deadline) {
            director->getScheduler()->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(outcome.calls, calls);
    }

    static utils::CaptureCallback recorder(Outcome& outcome) {
        return [&outcome](bool succeeded, const std::string& file) {
            ++outcome.calls;
            outcome.succeeded = succeeded;
            outcome.file = file;
        };
    }

    FixedView* view = nullptr;
    Director* director = nullptr;
};

TEST_F(ScreenCaptureTest, SavesTheDrawnFrameTopRowFirst) {
    test::OffscreenTarget target(kWidth, kHeight);
    test::ScratchFolder folder;
    Outcome first, second;
    const std::string path = folder.file("shot.png");
    utils::captureScreen(recorder(first), path);
    // Armed already: the second request is ignored and never answered.
    utils::captureScreen(recorder(second), folder.file("ignored.png"));
    drawFrame();
    endFrame();
    waitFor(first, 1);
    EXPECT_TRUE(first.succeeded);
    EXPECT_EQ(first.file, path);
    EXPECT_EQ(second.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("ignored.png")));

    Image* image = new Image();
    ASSERT_TRUE(image->initWithImageFile(path));
    EXPECT_EQ(image->getWidth(), kWidth);
    EXPECT_EQ(image->getHeight(), kHeight);
    const int channels = image->hasAlpha() ? 4 : 3;
    const unsigned char* top = image->getData();
    const unsigned char* bottom = image->getData() + static_cast<size_t>(kHeight - 1) * kWidth * channels;
    EXPECT_EQ((std::array<int, 3>{top[0], top[1], top[2]}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{bottom[0], bottom[1], bottom[2]}), (std::array<int, 3>{0, 0, 255}));
    image->release();

    // After the frame the listener is gone: a new capture can be armed.
    Outcome third;
    utils::captureScreen(recorder(third), path + ".jpg");
    endFrame();
    waitFor(third, 1);
    EXPECT_TRUE(third.succeeded);
}

TEST_F(ScreenCaptureTest, ADirectorResetDisarmsAPendingCapture) {
    test::OffscreenTarget target(kWidth, kHeight);
    test::ScratchFolder folder;
    Outcome dropped, next;
    utils::captureScreen(recorder(dropped), folder.file("dropped.png"));
    // What the director's reset announces before it removes every listener.
    director->getEventDispatcher()->dispatchCustomEvent("director_reset");
    director->getEventDispatcher()->removeAllEventListeners();
    // Not left armed: the next capture is taken.
    utils::captureScreen(recorder(next), folder.file("next.png"));
    endFrame();
    waitFor(next, 1);
    EXPECT_TRUE(next.succeeded);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("dropped.png")));
}

// A pending capture whose listener a script removes, with no reset to
// announce it, never reads; it blocked every later capture of the process.
TEST_F(ScreenCaptureTest, APendingCaptureWhoseListenerWentDoesNotBlockTheNext) {
    const std::vector<std::pair<const char*, std::function<void(EventDispatcher*)>>> removals = {
        {"every listener", [](EventDispatcher* d) { d->removeAllEventListeners(); }},
        {"the frame's listeners", [](EventDispatcher* d) { d->removeCustomEventListeners("director_after_draw"); }},
    };
    test::OffscreenTarget target(kWidth, kHeight);
    test::ScratchFolder folder;
    for (const auto& [what, remove] : removals) {
        SCOPED_TRACE(what);
        Outcome dropped, next;
        utils::captureScreen(recorder(dropped), folder.file("dropped.png"));
        remove(director->getEventDispatcher());
        utils::captureScreen(recorder(next), folder.file("next.png"));
        endFrame();
        waitFor(next, 1);
        EXPECT_TRUE(next.succeeded);
        EXPECT_EQ(dropped.calls, 0);
        EXPECT_FALSE(std::filesystem::exists(folder.file("dropped.png")));
        // Armed once only: a second frame reads nothing more.
        endFrame();
        director->getScheduler()->update(0);
        EXPECT_EQ(next.calls, 1);
    }
}

TEST_F(ScreenCaptureTest, RelativeNamesGoBelowTheWritableFolderAndBadNamesFail) {
    test::OffscreenTarget target(kWidth, kHeight);
    test::ScratchFolder folder;
    FileUtils* files = FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    files->setWritablePath(folder.path().string() + "/");

    Outcome outcome;
    utils::captureScreen(recorder(outcome), "relative.png");
    endFrame();
    waitFor(outcome, 1);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.file, folder.path().string() + "/relative.png");
    EXPECT_TRUE(std::filesystem::exists(outcome.file));

    // Neither PNG nor JPEG: the save fails and says so with the path.
    Outcome failed;
    utils::captureScreen(recorder(failed), "picture.bmp");
    endFrame();
    waitFor(failed, 1);
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.file, folder.path().string() + "/picture.bmp");
    files->setWritablePath(writable);
}

TEST_F(ScreenCaptureTest, ReadingWhileAnEarlierFileIsBeingWrittenFails) {
    test::OffscreenTarget target(kWidth, kHeight);
    test::ScratchFolder folder;
    Outcome first, second;
    utils::onCaptureScreen(recorder(first), folder.file("a.png"));
    // The first save is queued but its completion has not run on this thread.
    utils::onCaptureScreen(recorder(second), "b.png");
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(second.succeeded);
    EXPECT_EQ(second.file, "b.png");  // the name as passed, unresolved
    waitFor(first, 1);
    EXPECT_TRUE(first.succeeded);
}

// A save the file worker drops unrun (its queue stopped) leaves no capture
// "busy" for good: the next read is taken.
TEST_F(ScreenCaptureTest, ASaveDroppedUnrunDoesNotBlockLaterCaptures) {
    test::OffscreenTarget target(kWidth, kHeight);
    test::ScratchFolder folder;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    // The file worker is held on a task of its own, so the save waits in the queue.
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(pool->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr, [&started, released] {
        started.set_value();
        released.wait();
    }));
    started.get_future().wait();
    Outcome dropped, next;
    utils::onCaptureScreen(recorder(dropped), folder.file("dropped.png"));
    ASSERT_TRUE(pool->stopTasks(AsyncTaskPool::TaskType::TASK_IO));
    release.set_value();

    utils::onCaptureScreen(recorder(next), folder.file("next.png"));
    waitFor(next, 1);
    EXPECT_TRUE(next.succeeded);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("dropped.png")));
}

}  // namespace
}  // namespace stage2d
