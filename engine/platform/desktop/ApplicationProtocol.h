#pragma once

#include <cstdint>
#include <string>

namespace stage2d {

// The user's language; scripts compare the numbers.
enum class LanguageType : int32_t {
    ENGLISH = 0,
    CHINESE,
    FRENCH,
    ITALIAN,
    GERMAN,
    SPANISH,
    DUTCH,
    RUSSIAN,
    KOREAN,
    JAPANESE,
    HUNGARIAN,
    PORTUGUESE,
    ARABIC,
    NORWEGIAN,
    POLISH,
    TURKISH,
    UKRAINIAN,
    ROMANIAN,
    BULGARIAN,
};

// Who asks for a new animation interval; the director passes it, the
// desktop application ignores it.
enum class SetIntervalReason : int32_t {
    BY_GAME = 0,
    BY_ENGINE,
    BY_SYSTEM,
    BY_SCENE_CHANGE,
    BY_DIRECTOR_PAUSE,
};

// The application object as the engine and the scripts see it: the game's
// delegate supplies the life-cycle operations, the platform the rest.
class ApplicationProtocol {
public:
    // The target-platform numbers scripts compare; this build is the desktop one.
    enum class Platform : int32_t {
        OS_WINDOWS = 0,
        OS_LINUX,
        OS_MAC,
        OS_ANDROID,
        OS_IPHONE,
        OS_IPAD,
    };

    // Destroys the script engine (through its manager) and then every
    // autorelease pool: the application is destroyed only at process end.
    virtual ~ApplicationProtocol();

    // False ends Application::run with status 1.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(float interval) = 0;
    virtual void setAnimationInterval(float interval, SetIntervalReason reason) = 0;
    // The delegate sets the next window's context attributes here.
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace stage2d
