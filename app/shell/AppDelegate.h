#pragma once

#include <functional>
#include <string>

#include "app/shell/EntryScript.h"
#include "platform/desktop/Application.h"

namespace stage2d {

// The player's application object: before the first frame it sets the frame
// rate, seeds the random generators, stores the language suffix, installs the
// script engine with the optional and native modules, hands the stack the
// cipher settings, adds "src" and "res" to the search paths and runs
// "main.lua". It pauses and resumes animation and sound when the window is
// iconified and restored. Main thread only.
class AppDelegate : public Application {
public:
    AppDelegate() = default;
    // Ends the simple audio engine.
    ~AppDelegate() override;

    // RGBA 8/8/8/8, depth 24, stencil 8.
    void initGLContextAttrs() override;
    // False, so that the frame loop never starts, when "main.lua" could not
    // run (missing, unloadable, raised an error: the Lua message is logged)
    // or when it returned a non-zero number or true.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // Runs instead of "main.lua" when set (the debugger's runtime); its result
    // is the launch's.
    void setEntryOverride(std::function<bool()> entry) { _entryOverride = std::move(entry); }
    // The program's own resources (the engine's pictures, such as the colour
    // pickers' sheet), searched after the project's "src" and "res" so that
    // a project's own files win; none when empty.
    void setBundleFolder(std::string folder) { _bundleFolder = std::move(folder); }

    // How the entry script went (after applicationDidFinishLaunching).
    const EntryScriptOutcome& getEntryScriptOutcome() const { return _entryOutcome; }

    // The scripts' background handler, called after animation and sound are
    // paused; the platform-services module installs it.
    static void setLeaveListenerCall(std::function<void()> call);

private:
    EntryScriptOutcome _entryOutcome;
    std::function<bool()> _entryOverride;
    std::string _bundleFolder;
};

}  // namespace stage2d
