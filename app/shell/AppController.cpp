#include "app/shell/AppController.h"

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "app/connections/EngineConnections.h"
#include "app/services/GameKitWrapper.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEvent.h"
#include "app/shell/ConfigParser.h"
#include "app/shell/ConsoleWindow.h"
#include "app/shell/GtkRuntime.h"
#include "app/shell/MenuBar.h"
#include "app/shell/OutputPipe.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/PlayerLinux.h"
#include "app/shell/PlayerMenuService.h"
#include "app/shell/PlayerMessageBoxService.h"
#include "app/shell/ProjectCommandLine.h"
#include "app/shell/ProjectSearchPaths.h"
#include "app/shell/Settings.h"
#include "app/shell/ViewMenu.h"
#include "core/base/HeldEvent.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/FileUtils.h"
#include "platform/PlatformFolders.h"
#include "platform/desktop/DetachedProcess.h"
#include "platform/desktop/Device.h"
#include "platform/desktop/GLViewImpl.h"
#include "platform/desktop/ScriptEngineClosing.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/desktop/XProtocolErrors.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d {

namespace {

AppController* g_controller = nullptr;
AppController::DebuggerRuntime g_debuggerRuntime;

constexpr const char* kApplicationIdentifier = "stage2d-player";
constexpr int kShellFramePriority = -1000;

// The first dropped path reaches the listeners as the player's event
// "APP.EVENT.DROP" (type 2): the path is its data text and its user data.
void onWindowFileDrop(GLFWwindow*, int count, const char** paths) {
    if (count < 1 || !Director::hasInstance()) return;
    HeldEvent<AppEvent> event("APP.EVENT.DROP", AppEvent::kFileDropped);
    event->setDataString(paths[0]);
    // The window system's text lives for this callback only: a listener that
    // keeps the event finds the path in its data text.
    event->setUserData(const_cast<char*>(paths[0]));
    Director::getInstance()->getEventDispatcher()->dispatchEvent(event.get());
    event->setUserData(nullptr);
}

std::string executablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Without its entry script the program has nothing to run. The engine's line
// names only the script: this one says which folder was searched and how a
// project folder is given (a folder named after an option is no project
// folder, and the folder the player came with is searched instead).
void reportMissingEntryScript() {
    std::string folder = FileUtils::getInstance()->getDefaultResourceRootPath();
    if (folder.empty()) folder = PlatformFolders::getResourceFolder();
    std::error_code error;
    const std::string found = std::filesystem::is_directory(folder, error)
                                  ? "no main.lua in the project folder '" + folder + "' (nor in its src or res folder)"
                                  : "the project folder '" + folder + "' does not exist";
    log("[LUA ERROR] %s; the project folder is the first argument, before any option: "
        "stage2d-player PROJECT_FOLDER [OPTIONS...]",
        found.c_str());
}

}  // namespace

AppController::AppController(int argc, const char* const* argv)
    : _argc(argc), _args(filterProcessArguments(argc, argv)) {}

AppController::~AppController() {
    _console.reset();
    _pipe.reset();
    if (g_controller == this) g_controller = nullptr;
}

AppController* AppController::getInstance() { return g_controller; }

void AppController::setDebuggerRuntime(DebuggerRuntime runtime) { g_debuggerRuntime = std::move(runtime); }

int AppController::launch() {
    g_controller = this;
    // The resource folder and the identifier of the preference and data
    // folders are fixed before the file system layer is first made.
    ProjectConfig named;
    if (_argc > 1) {
        if (_args.size() >= 2 && ProjectConfig::isAbsolutePath(_args[1])) named.setProjectDir(_args[1]);
        named.parseCommandLine(_args);
    }
    PlatformFolders::setApplicationIdentifier(kApplicationIdentifier);
    // Before a project folder takes the resource folder's place.
    _bundleFolder = PlatformFolders::getResourceFolder();
    if (!named.getProjectDir().empty()) PlatformFolders::setResourceFolder(named.getProjectDir());

    // The window layer stays up until the process ends: closing it would
    // unload the GL driver while its worker threads and data still exist,
    // and nothing opens a window after the last one closed.
    WindowSystem::acquire();

    connectEngineBeforeDirector();
    connectPlatformServices();
    GameKitWrapper::sharedWrapper()->authenticateLocalPlayer();
    parseProjectConfig(_project);
    updateProjectFromCommandLineArgs(_project);
    _player = std::make_unique<player::PlayerLinux>();
    // The two-button alerts (the rating prompt's) come from the message box service.
    setAlertPresenter([this](const std::string& title, const std::string& message, const std::string& confirm,
                             const std::string& cancel) {
        return _player && _player->messageBoxService()->showAlert(title, message, confirm, cancel);
    });
    int status = 1;
    if (createWindowAndGLView()) {
        connectEngineToDirector();
        status = startup();
        // The window failed under the program (the view reported why and
        // closed it): an orderly stop, but not a success.
        if (XProtocolErrors::caughtAny()) status = 1;
    }
    // A loop that never started (the entry script failed) left the director
    // standing: it is purged like after a closed window. Then nothing may keep
    // pointing into it.
    if (Director::hasInstance()) {
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }
    _viewMenu.reset();
    disconnectPlatformServices();
    setAlertPresenter({});
    _player.reset();
    _window = nullptr;
    // The scripts' finalizers may make GL objects: the view, and with it the
    // GL context, goes only after them.
    closeScriptEngine();
    if (_view != nullptr) _view->release();
    _view = nullptr;
    disconnectEngine();
    _console.reset();
    Device::releaseSystemFontCaches();
    // The redirection stays for the process: what is written while it exits
    // (a sanitizer's report above all) still reaches the terminal and the log.
    OutputPipe::holdUntilExit(std::move(_pipe));
    return status;
}

void AppController::parseProjectConfig(ProjectConfig& project) { stage2d::parseProjectConfig(project, _argc, _args); }

void AppController::updateProjectFromCommandLineArgs(ProjectConfig& project) {
    stage2d::updateProjectFromCommandLineArgs(project, _argc, _args);
}

bool AppController::createWindowAndGLView() {
    GLContextAttrs attributes;
    attributes.redBits = attributes.greenBits = attributes.blueBits = attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    GLView::setGLContextAttrs(attributes);

    const float zoom = _project.getFrameScale();
    const Size frameSize = _project.getFrameSize();
    ConfigParser::getInstance()->setInitViewSize(frameSize);

    // The desktop has no localised bundle strings: the title is the key itself.
    const std::string title = "AppTitle";
    GLViewImpl* view = GLViewImpl::createWithRect(title, Rect(0, 0, frameSize.width, frameSize.height), zoom, false);
    if (view == nullptr) {
        log("AppController: cannot create the game window");
        return false;
    }
    Director::getInstance()->setOpenGLView(view);
    view->retain();
    _view = view;
    _window = view->getWindow();

    // Centred on the primary screen, and resizable by the user.
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            int width = 0;
            int height = 0;
            glfwGetWindowSize(_window, &width, &height);
            glfwSetWindowPos(_window, (mode->width - width) / 2, (mode->height - height) / 2);
        }
    }
    glfwSetWindowAttrib(_window, GLFW_RESIZABLE, GLFW_TRUE);
    // No full-screen switch: the configuration has no full-screen setting, so
    // the window stays as the configuration sized it.

    setZoom(zoom);
    const Vec2 offset = _project.getWindowOffset();
    if (offset.x != 0 && offset.y != 0) {
        glfwSetWindowPos(_window, saturateToInt32(offset.x), saturateToInt32(offset.y));
    }
    glfwSetDropCallback(_window, onWindowFileDrop);
    if (_project.isShowConsole()) openConsoleWindow();
    return true;
}

int AppController::startup() {
    FileUtils* files = FileUtils::getInstance();
    files->setPopupNotify(false);
    if (!_project.getProjectDir().empty()) files->setDefaultResourceRootPath(_project.getProjectDir());
    const std::string writable = _project.getWritableFullPath();
    if (!writable.empty()) files->setWritablePath(writable);
    files->addSearchPath(PlatformFolders::getResourceFolder());

    if (!_project.getProjectDir().empty() && _project.isWriteDebugLogToFile())
        writeDebugLogToFile(_project.getDebugLogFullPath());
    // Early in each frame, before the scene's own callbacks.
    Director::getInstance()->getScheduler()->schedulePerFrame([this](float) { handleShellFrame(); }, this,
                                                              kShellFramePriority, false);

    setupUI();

    _app = std::make_unique<AppDelegate>();
    if (_bundleFolder != PlatformFolders::getResourceFolder()) _app->setBundleFolder(_bundleFolder);
    // With "-debugger" the runtime sets the search paths itself (its write
    // folder first) and starts in place of the entry script.
    const bool debugger = g_debuggerRuntime.start && isDebuggerRequested();
    if (debugger) {
        _app->setEntryOverride([this] { return g_debuggerRuntime.start(_project); });
    } else {
        applyProjectSearchPaths(_project);
    }
    const int status = _app->run();
    if (!debugger && _app->getEntryScriptOutcome().status == EntryScriptOutcome::Status::Missing)
        reportMissingEntryScript();
    if (debugger && g_debuggerRuntime.end) g_debuggerRuntime.end();
    return status;
}

std::vector<std::string> AppController::makeCommandLineArgsFromProjectConfig(uint32_t) {
    int x = 0;
    int y = 0;
    if (_window != nullptr) glfwGetWindowPos(_window, &x, &y);
    _project.setWindowOffset(Vec2(static_cast<float>(x), static_cast<float>(y)));
    // An absolute project folder gives the project a debugger type without
    // anyone asking for the runtime: a new instance gets "-debugger" only
    // when this one was started with it, so it reopens the game itself.
    uint32_t options = ProjectConfig::kAllProjectOptions;
    if (!isDebuggerRequested()) options &= ~ProjectConfig::kOptionDebugger;
    return _project.makeCommandLineArgs(options);
}

bool AppController::isDebuggerRequested() const {
    return std::find(_args.begin(), _args.end(), std::string("-debugger")) != _args.end();
}

bool AppController::launchInstance(const std::vector<std::string>& args) {
    std::vector<std::string> argv{executablePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (argv[0].empty() || !spawnDetached(argv)) {
        log("Failed to launch app: %s", argv[0].empty() ? "no executable path" : "the program did not start");
        return false;
    }
    return true;
}

void AppController::relaunch(const std::vector<std::string>& args) {
    if (launchInstance(args)) {
        requestClose();
        return;
    }
    std::string joined;
    for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    log("RELAUNCH: %s", joined.c_str());
}

void AppController::relaunch() { relaunch(makeCommandLineArgsFromProjectConfig()); }

void AppController::setZoom(float zoom) {
    if (Director::hasInstance()) {
        if (GLView* view = Director::getInstance()->getOpenGLView()) view->setFrameZoomFactor(zoom);
    }
    _project.setFrameScale(zoom);
}

void AppController::setupUI() {
    if (_viewMenu || !_player || !Director::hasInstance()) return;
    ViewMenuActions actions;
    actions.relaunch = [this] { relaunch(); };
    actions.setZoom = [this](float zoom) { setZoom(zoom); };
    actions.end = [] { Director::getInstance()->end(); };
    // The runtime takes the new project when the program has one (it sets
    // the search paths itself); otherwise the project's folders go first.
    actions.adoptProject = [](const ProjectConfig& project) {
        if (g_debuggerRuntime.adoptProject) {
            g_debuggerRuntime.adoptProject(project);
        } else {
            applyProjectSearchPaths(project);
        }
    };
    _viewMenu = std::make_unique<ViewMenu>(&_project, _player->getMenuService(), std::move(actions));

    MenuBar* bar = MenuBar::create(_player->menuService());
    Director::getInstance()->setNotificationNode(bar);
    bar->attach();
    bar->refresh();
}

void AppController::openConsoleWindow() {
    if (!_console) _console = ConsoleWindow::open();
    if (!_pipe) _pipe = std::make_unique<OutputPipe>();
    _pipe->setKeepText(_console != nullptr);
    _pipe->open();
}

bool AppController::writeDebugLogToFile(const std::string& path) {
    if (_debugLogOpened) return true;
    _debugLogOpened = true;
    // The log takes its output from the pipe, which it opens itself when
    // there is no console.
    if (!_pipe) _pipe = std::make_unique<OutputPipe>();
    if (_pipe->openLogFile(path) && !_pipe->isOpen()) _pipe->open();
    return true;
}

void AppController::handleShellFrame() {
    gtk::iterate();
    if (_console && _pipe) {
        // What arrived since the last frame is one piece: one insertion into
        // the view per frame, however the reader's chunks fell.
        std::string text;
        for (const std::string& chunk : _pipe->takeText()) text += chunk;
        if (!text.empty()) _console->trace(text);
    }
}

void AppController::requestClose() {
    if (_window != nullptr) glfwSetWindowShouldClose(_window, GLFW_TRUE);
}

std::string AppController::getAppProcessName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const std::size_t blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

}  // namespace stage2d
