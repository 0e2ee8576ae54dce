/*
 * Turns a project configuration into search paths and a started script. setProjectConfig() comes
 * first, since start() reads the stored project. start() then either opens the console and the
 * waiting scene, when a debugger is configured, or picks a runtime from the entry file's name and
 * starts it at once. setupRuntime() must precede startScript(), which uses the runtime and launch
 * event chosen there.
 */
#include "app/runtime/RuntimeEngine.h"

#include <utility>
#include <vector>

#include "app/runtime/ConnectWaitLayer.h"
#include "app/runtime/ConsoleCommand.h"
#include "app/runtime/FileServer.h"
#include "app/runtime/RuntimeCCSImpl.h"
#include "app/shell/ConfigParser.h"
#include "platform/FileUtils.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"

namespace stage2d::runtime {

namespace {

// A function-local static is built on first use, so it does not depend on the initialization order
// of other globals.
std::string& runtimeProjectPath() {
    static std::string s_path;
    return s_path;
}

void toForwardSlashes(std::string& path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
}

}  // namespace

RuntimeEngine* RuntimeEngine::getInstance() {
    static RuntimeEngine* s_instance = new RuntimeEngine();  // lives for the process
    return s_instance;
}

RuntimeEngine::RuntimeEngine() { addRuntime(RuntimeCCSImpl::create(), kRuntimeCcs); }

RuntimeEngine::~RuntimeEngine() = default;

// Takes ownership at once, so a runtime whose type is already present is destroyed on return and
// the earlier one stays.
void RuntimeEngine::addRuntime(RuntimeProtocol* runtime, int type) {
    std::unique_ptr<RuntimeProtocol> owned(runtime);
    // An entry left empty by a look-up counts as existing too.
    if (_runtimes.count(type) == 0) _runtimes.emplace(type, std::move(owned));
}

const std::string& RuntimeEngine::getRuntimeProjectPath() { return runtimeProjectPath(); }

void RuntimeEngine::setProjectConfig(const ProjectConfig& project) {
    // Stored before the call below, which reads the first search paths from _project.
    _project = project;
    setProjectPath(_project.getProjectDir());
}

// Each insertion goes to the front, so the steps run in reverse of the final order. With present
// paths [R], project path P and first paths [A, B], the result is [write folder, A, B, P, R], and
// a file received by the server hides one of the same name in the project.
void RuntimeEngine::setProjectPath(const std::string& path) {
    FileUtils* files = FileUtils::getInstance();
    std::vector<std::string> searchPaths = files->getSearchPaths();
    runtimeProjectPath() = path;
    toForwardSlashes(runtimeProjectPath());
    if (!runtimeProjectPath().empty()) searchPaths.insert(searchPaths.begin(), runtimeProjectPath());
    const std::vector<std::string>& first = _project.getFirstSearchPath();
    searchPaths.insert(searchPaths.begin(), first.begin(), first.end());
    searchPaths.insert(searchPaths.begin(), FileServer::getInstance()->getWritePath());
    files->setSearchPaths(searchPaths);
}

void RuntimeEngine::start() {
    FileUtils* files = FileUtils::getInstance();
    std::string script = files->fullPathForFilename(_project.getScriptFileFullPath());
    toForwardSlashes(script);
    // For "/p/src/main.lua" this adds "/p/src"; a script path without a slash adds no folder.
    const std::size_t slash = script.rfind('/');
    if (slash != std::string::npos) files->addSearchPath(script.substr(0, slash));
    if (!_project.getProjectDir().empty()) files->addSearchPath(_project.getProjectDir());
    for (const std::string& path : _project.getSearchPath()) files->addSearchPath(path);

    if (_project.getDebuggerType() != ProjectConfig::kDebuggerNone) {
        startNetwork();
    } else {
        setupRuntime();
        startScript("");
    }
}

bool RuntimeEngine::startNetwork() {
    ConsoleCommand::getInstance()->init();
    showUI();
    return true;
}

void RuntimeEngine::showUI() {
    Scene* scene = Scene::create();
    auto* layer = new ConnectWaitLayer();
    layer->autorelease();
    scene->addChild(layer);
    Director::getInstance()->runWithScene(scene);
}

// Makes the entry relative to the project: folder "/p/game/" and script "/p/game/src/main.lua"
// give "src/main.lua". The prefix is compared before separators are converted, so both must spell
// it alike. A script outside the folder keeps its full path.
void RuntimeEngine::updateConfigParser() {
    std::string entry = _project.getScriptFileFullPath();
    const std::string& folder = _project.getProjectDir();
    if (!folder.empty() && entry.compare(0, folder.size(), folder) == 0) entry.erase(0, folder.size());
    toForwardSlashes(entry);
    ConfigParser* parser = ConfigParser::getInstance();
    parser->setEntryFile(entry);
    parser->setBindAddress(_project.getBindAddress());
}

// Tries the rows in order and takes the first whose text occurs in the entry, so "main.luac"
// already matches the ".lua" row, which has the same event and type. Without a match, _runtime and
// _launchEvent keep their values.
void RuntimeEngine::setupRuntime() {
    updateConfigParser();
    const std::string entry = ConfigParser::getInstance()->getEntryFile();
    struct Kind {
        const char* text;
        const char* event;
        int type;
    };
    static const Kind kKinds[] = {{".lua", "lua", kRuntimeLua}, {".luac", "lua", kRuntimeLua},
                                  {".js", "js", kRuntimeJs},    {".jsc", "js", kRuntimeJs},
                                  {".csb", "ccs", kRuntimeCcs}, {".csd", "ccs", kRuntimeCcs}};
    for (const Kind& kind : kKinds) {
        if (entry.find(kind.text) == std::string::npos) continue;
        _launchEvent = kind.event;
        _runtime = _runtimes[kind.type].get();  // a type never registered gets an empty entry
        return;
    }
}

// The orientation decides which side is longer: 960x640 in portrait becomes 640x960, and a square
// size is unchanged. hasInstance() is asked first so that this call does not create a director.
void RuntimeEngine::applyDesignResolution() {
    if (!Director::hasInstance()) return;
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view == nullptr) return;
    ConfigParser* parser = ConfigParser::getInstance();
    Size size = parser->getInitViewSize();
    const bool landscape = parser->isLandscape();
    if ((landscape && size.height > size.width) || (!landscape && size.width > size.height)) {
        std::swap(size.width, size.height);
    }
    view->setDesignResolutionSize(size.width, size.height, ResolutionPolicy::EXACT_FIT);
}

void RuntimeEngine::startScript(const std::string& file) {
    applyDesignResolution();
    // Null when no runtime is registered for the entry's type; the launch event is still tracked.
    if (_runtime != nullptr) _runtime->startScript(file);
    trackEvent(_launchEvent);
}

// _runtime only points at an object owned by _runtimes, so it is used and cleared before the
// owners are reset. The file server is stopped, not destroyed.
void RuntimeEngine::end() {
    if (_runtime != nullptr) _runtime->end();
    _runtime = nullptr;
    for (auto& entry : _runtimes) entry.second.reset();
    ConsoleCommand::purge();
    FileServer::getInstance()->stop();
    ConfigParser::purge();
}

void RuntimeEngine::setAnalyticsSettings(const std::string& endpointUrl, const std::string& propertyId) {
    _analyticsUrl = endpointUrl;
    _analyticsPropertyId = propertyId;
}

}  // namespace stage2d::runtime
