#include "platform/desktop/Application.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/Value.h"
#include "platform/FileUtils.h"
#include "platform/PlatformFolders.h"
#include "platform/desktop/DirectorHooks.h"
#include "platform/desktop/GLView.h"
#include "platform/desktop/PreferredLanguage.h"
#include "platform/desktop/UrlOpener.h"

namespace stage2d {

namespace {

Application* g_application = nullptr;

// Room for a three-letter code and its terminator.
char g_languageCode[4] = {};

}  // namespace

Application::Application() { g_application = this; }

Application::~Application() {
    if (g_application == this) {
        g_application = nullptr;
    }
}

Application* Application::getInstance() { return g_application; }

Application* Application::sharedApplication() { return g_application; }

int Application::run() {
    initGLContextAttrs();
    if (!applicationDidFinishLaunching()) {
        return 1;
    }
    DirectorHooks* director = getDirectorHooks();
    GLView* glview = director != nullptr ? director->getOpenGLView() : nullptr;
    if (glview == nullptr) {
        log("Application::run: the director has no GL view to run");
        return 1;
    }
    // The loop keeps the view even if the director lets go of it.
    glview->retain();

    while (!glview->windowShouldClose()) {
        const int64_t start = frameClockMicros();
        director->mainLoop();
        glview->pollEvents();
        const int64_t elapsed = frameClockMicros() - start;
        // The interval is whole milliseconds; the rest of it is slept to the
        // microsecond, so frames do not run long by the clock's truncation.
        // No catching up: a long frame is followed by the next one at once.
        const int64_t interval = _animationInterval * 1000;
        if (elapsed < interval) {
            sleepMicros(interval - elapsed);
        }
    }

    if (glview->isOpenGLReady()) {
        director->end();
        director->mainLoop();
    }
    glview->release();
    return 0;
}

int64_t Application::frameClockMicros() {
    // Monotonic: a wall clock stepped back mid-frame would make the rest of
    // the interval look longer than the interval itself.
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void Application::sleepMicros(int64_t microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

void Application::setAnimationInterval(float interval) {
    // The loop sleeps this long between frames: without a positive number of
    // seconds it would spin.
    if (!std::isfinite(interval) || interval <= 0) {
        log("Application: an animation interval of %g s is refused", double(interval));
        return;
    }
    // Whole milliseconds, and small enough for the loop's microseconds.
    _animationInterval = std::min(saturateToInt64(double(interval) * 1000.0), INT64_MAX / 1000);
}

void Application::setAnimationInterval(float interval, SetIntervalReason reason) { setAnimationInterval(interval); }

LanguageType Application::getCurrentLanguage() { return languageForCode(preferredLanguageCode()); }

const char* Application::getCurrentLanguageCode() {
    const std::string code = preferredLanguageCode();
    const std::size_t length = std::min(code.size(), sizeof(g_languageCode) - 1);
    std::memcpy(g_languageCode, code.data(), length);
    g_languageCode[length] = '\0';
    return g_languageCode;
}

ApplicationProtocol::Platform Application::getTargetPlatform() { return Platform::OS_MAC; }

std::string Application::getVersion() {
    const std::string infoFile = PlatformFolders::getResourceFolder() + "/Info.plist";
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr || !files->isFileExist(infoFile)) {
        return {};
    }
    const ValueMap info = files->getValueMapFromFile(infoFile);
    const auto found = info.find("CFBundleShortVersionString");
    if (found == info.end() || found->second.getType() != Value::Type::STRING) {
        return {};
    }
    return found->second.asString();
}

bool Application::openURL(const std::string& url) { return openURLWithDesktop(url); }

void Application::setResourceRoot(const std::string& rootResDir) {
    _resourceRoot = rootResDir;
    // An empty root stays empty: "/" would make the file system's root a search path.
    if (!_resourceRoot.empty() && _resourceRoot.back() != '/') {
        _resourceRoot += '/';
    }
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr || _resourceRoot.empty()) {
        return;
    }
    std::vector<std::string> searchPaths = files->getSearchPaths();
    searchPaths.insert(searchPaths.begin(), _resourceRoot);
    files->setSearchPaths(searchPaths);
}

void Application::setStartupScriptName(const std::string& startupScriptFile) {
    _startupScriptName = startupScriptFile;
    std::replace(_startupScriptName.begin(), _startupScriptName.end(), '\\', '/');
}

}  // namespace stage2d
