#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/ApplicationProtocol.h"

namespace stage2d {

// The process's application: the frame loop that drives the director at the
// animation interval, and the platform queries of scripts and engine code.
// The game's delegate derives from it. The newest instance is the one
// getInstance returns. Main thread only.
class Application : public ApplicationProtocol {
public:
    Application();
    ~Application() override;

    static Application* getInstance();
    // The same instance, for older callers.
    static Application* sharedApplication();

    // Runs frames until the window closes, then has the director purged.
    // 1 when launching failed (or there is no view to run), else 0.
    int run();

    // Stored in whole milliseconds, truncated: 1/60 s is 16 ms.
    void setAnimationInterval(float interval) override;
    // The reason is ignored; the one-argument form is called virtually.
    void setAnimationInterval(float interval, SetIntervalReason reason) override;
    int64_t getAnimationIntervalMs() const { return _animationInterval; }

    // From LANGUAGE, LC_ALL, LC_MESSAGES or LANG (the first one set).
    LanguageType getCurrentLanguage() override;
    // The language code (two letters, or three where the language has no
    // shorter code) in a process-wide buffer that every call overwrites.
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override;
    // "CFBundleShortVersionString" of Info.plist in the resource folder; empty without one.
    std::string getVersion() override;
    // http, https and mailto URLs go to the desktop's default handler.
    bool openURL(const std::string& url) override;

    // Stored with a trailing "/" and made the first search path.
    void setResourceRoot(const std::string& rootResDir);
    const std::string& getResourceRoot() const { return _resourceRoot; }
    // Stored with every backslash turned into "/".
    void setStartupScriptName(const std::string& startupScriptFile);
    const std::string& getStartupScriptName() const { return _startupScriptName; }

protected:
    // The loop's clock (monotonic, in microseconds) and its sleep; a test may
    // replace them to watch the pacing without waiting for it.
    virtual int64_t frameClockMicros();
    virtual void sleepMicros(int64_t microseconds);

    int64_t _animationInterval = 16;
    std::string _resourceRoot;
    std::string _startupScriptName;
};

}  // namespace stage2d
