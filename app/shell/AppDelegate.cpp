/*
 * Takes the player through start-up, iconifying and shutdown. At start-up the script engine is
 * installed first, then modules and cipher settings go onto its stack and the search paths are
 * added; the entry runs last because it relies on all of these. Its result decides whether
 * start-up succeeded. The background and foreground handlers mirror each other, and leaving also
 * notifies one process-wide callback.
 */
#include "app/shell/AppDelegate.h"

#include <cstdlib>
#include <ctime>

#include "app/shell/ConfigParser.h"
#include "app/shell/NativeModuleRegistration.h"
#include "app/shell/Settings.h"
#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "foundation/base/Log.h"
#include "foundation/script/ScriptEngineManager.h"
#include "platform/FileUtils.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptCipherSettings.h"

namespace stage2d {

namespace {

// Built on first use, so the callback can be installed before any delegate exists, and shared by
// all delegates. An empty function means nobody listens.
std::function<void()>& leaveListenerCall() {
    static std::function<void()> s_call;
    return s_call;
}

}  // namespace

// Both audio engines hold sounds that may still play when the game quits:
// they are stopped and freed here, with the players' threads joined.
AppDelegate::~AppDelegate() {
    experimental::AudioEngine::end();
    StageAudio::SimpleAudioEngine::end();
}

// Replaces the earlier callback; passing an empty function removes it.
void AppDelegate::setLeaveListenerCall(std::function<void()> call) { leaveListenerCall() = std::move(call); }

void AppDelegate::initGLContextAttrs() {
    GLContextAttrs attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    GLView::setGLContextAttrs(attributes);
}

bool AppDelegate::applicationDidFinishLaunching() {
    Director::getInstance()->setAnimationInterval(1.0f / 60.0f);

    const auto seed = static_cast<unsigned int>(std::time(nullptr));
    std::srand(seed);
    srandom(seed);

    Settings::getInstance()->setLanguageSuffix(getCurrentLanguage() == LanguageType::CHINESE ? 1 : 0);

    useScriptInterfaceForNewStacks();
    LuaEngine* engine = LuaEngine::getInstance();
    if (engine == nullptr || engine->getStack() == nullptr) {
        log("[LUA ERROR] cannot create the script engine");
        return false;
    }
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    LuaStack* stack = engine->getStack();
    lua_State* L = stack->getState();
    register_optional_modules(L);
    register_native_modules(L);
    // The project's own key, unless the environment names one (it wins).
    setProjectScriptCipher(ConfigParser::getInstance()->getScriptKey(), ConfigParser::getInstance()->getScriptSign());
    // Must come before the entry script, which is loaded through this same stack.
    applyScriptCipherSettings(stack);

    FileUtils::getInstance()->addSearchPath("src");
    FileUtils::getInstance()->addSearchPath("res");
    if (!_bundleFolder.empty()) FileUtils::getInstance()->addSearchPath(_bundleFolder);

    // An override returns before the outcome is stored, so the outcome describes only a run of
    // "main.lua"; AppController::startup() therefore reads it only when the debugger is not in
    // use.
    if (_entryOverride) return _entryOverride();
    _entryOutcome = runEntryScript(stack, "main.lua");
    // Running without an error is not enough: a script that finishes with result 3 still makes the
    // launch fail, while 0 lets it go on.
    return _entryOutcome.ran() && _entryOutcome.result == 0;
}

void AppDelegate::applicationDidEnterBackground() {
    Director::getInstance()->stopAnimation();
    StageAudio::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    StageAudio::SimpleAudioEngine::getInstance()->pauseAllEffects();
    // The check is needed because calling an empty std::function throws.
    if (leaveListenerCall()) leaveListenerCall()();
}

void AppDelegate::applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
    StageAudio::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    StageAudio::SimpleAudioEngine::getInstance()->resumeAllEffects();
}

}  // namespace stage2d
