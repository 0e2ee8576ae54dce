#include "scene/director/ScreenCapture.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "core/base/AsyncTaskPool.h"
#include "core/base/EventListenerCustom.h"
#include "foundation/base/NumberConversions.h"
#include "platform/FileUtils.h"
#include "platform/desktop/GLView.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/core/Renderer.h"
#include "renderer/image/Image.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d::utils {
namespace {

// Both held while armed: a script may remove them from the dispatcher
// (removeAllEventListeners) before the frame comes, and an armed capture
// whose listener went must not block the next one.
EventListenerCustom* g_pendingListener = nullptr;
// Disarms a pending capture when the director resets: the reset removes every
// listener, and a pending pointer left behind would block captures for good.
EventListenerCustom* g_resetListener = nullptr;
EventDispatcher* g_armedDispatcher = nullptr;
// One read at a time: set by a read, cleared when its completion goes, run
// or dropped unrun (the worker's queue stopped, the scheduler emptied), on
// whichever thread lets go of it last.
std::atomic<bool> g_busy{false};

struct BusyUntilDone {
    BusyUntilDone() = default;
    BusyUntilDone(const BusyUntilDone&) = delete;
    BusyUntilDone& operator=(const BusyUntilDone&) = delete;
    ~BusyUntilDone() { g_busy = false; }
};

// The armed capture's callback and file name. The command's function never
// changes and reads them into its own frame first: the callback may arm the
// next capture (from inside this one's reading step) while it runs.
struct ArmedCapture {
    CaptureCallback callback;
    std::string filename;
};

ArmedCapture& armedCapture() {
    static ArmedCapture armed;
    return armed;
}

void readArmedCapture() {
    ArmedCapture taken = std::move(armedCapture());
    armedCapture() = ArmedCapture();
    onCaptureScreen(taken.callback, taken.filename);
}

CustomCommand& captureCommand() {
    static CustomCommand command;
    if (!command.func) command.func = readArmedCapture;
    return command;
}

// Inside the dispatcher's delivery the removals are deferred. A listener
// still registered is in the armed dispatcher, which is then still there.
void disarm() {
    for (EventListenerCustom* listener : {g_pendingListener, g_resetListener}) {
        if (listener->isRegistered()) g_armedDispatcher->removeEventListener(listener);
        listener->release();
    }
    g_pendingListener = nullptr;
    g_resetListener = nullptr;
    g_armedDispatcher = nullptr;
}

}  // namespace

void captureScreen(const CaptureCallback& afterCaptured, const std::string& filename) {
    if (g_pendingListener != nullptr) {
        if (g_pendingListener->isRegistered()) return;
        // Its listener was removed unheard: that capture never reads.
        disarm();
    }
    CustomCommand& command = captureCommand();
    command.init(std::numeric_limits<float>::max());
    armedCapture() = ArmedCapture{afterCaptured, filename};

    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    g_armedDispatcher = dispatcher;
    g_resetListener = dispatcher->addCustomEventListener("director_reset", [](EventCustom*) { disarm(); });
    g_pendingListener = dispatcher->addCustomEventListener("director_after_draw", [](EventCustom*) {
        disarm();
        Director* director = Director::getInstance();
        director->getRenderer()->addCommand(&captureCommand());
        director->getRenderer()->render();
    });
    g_resetListener->retain();
    g_pendingListener->retain();
}

void onCaptureScreen(const CaptureCallback& afterCaptured, const std::string& filename) {
    if (g_busy) {
        if (afterCaptured) afterCaptured(false, filename);
        return;
    }
    g_busy = true;

    GLView* view = Director::getInstance()->getOpenGLView();
    const Size frame = view != nullptr ? view->getFrameSize() : Size();
    const float zoom = view != nullptr ? view->getFrameZoomFactor() * static_cast<float>(view->getRetinaFactor()) : 0;
    const int width = truncateToInt32(frame.width * zoom);
    const int height = truncateToInt32(frame.height * zoom);
    const size_t rowBytes = width > 0 ? static_cast<size_t>(width) * 4 : 0;
    const size_t bytes = height > 0 ? rowBytes * static_cast<size_t>(height) : 0;

    Image* image = bytes > 0 ? new (std::nothrow) Image() : nullptr;
    if (image != nullptr) {
        std::unique_ptr<unsigned char[]> read(new (std::nothrow) unsigned char[bytes]);
        std::unique_ptr<unsigned char[]> flipped(new (std::nothrow) unsigned char[bytes]);
        bool filled = false;
        if (read && flipped) {
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.get());
            // GL reads from the bottom row up; the image starts at the top.
            for (int row = 0; row < height; ++row)
                std::memcpy(flipped.get() + static_cast<size_t>(height - 1 - row) * rowBytes,
                            read.get() + static_cast<size_t>(row) * rowBytes, rowBytes);
            filled = image->initWithRawData(flipped.get(), static_cast<ssize_t>(bytes), width, height, 8, false);
        }
        if (!filled) {
            image->release();
            image = nullptr;
        }
    }
    if (image == nullptr) {
        // No picture to save (no view, an empty frame, or no memory).
        if (afterCaptured) afterCaptured(false, std::string());
        g_busy = false;
        return;
    }

    FileUtils* files = FileUtils::getInstance();
    const std::string outputFile = files->isAbsolutePath(filename) ? filename : files->getWritablePath() + filename;
    auto saved = std::make_shared<bool>(false);
    // The image goes with the task; a task the pool drops unrun releases it too.
    std::shared_ptr<Image> held(image, [](Image* picture) { picture->release(); });
    auto busy = std::make_shared<BusyUntilDone>();
    const bool queued = AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_IO,
        [afterCaptured, outputFile, saved, busy = std::move(busy)](void*) {
            if (afterCaptured) afterCaptured(*saved, outputFile);
        },
        nullptr,
        [held = std::move(held), outputFile, saved]() mutable {
            *saved = held->saveToFile(outputFile, true);
            held.reset();
        });
    if (!queued) {
        if (afterCaptured) afterCaptured(false, outputFile);
        g_busy = false;
    }
}

}  // namespace stage2d::utils
