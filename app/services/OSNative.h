#pragma once
// The script module "OSNative": the game's scripts reach the shell's desktop
// and store services through it (network state, the game service, sharing,
// localised texts, the rating prompt, store links, location, battery, voice,
// the update check and one handler for the application going to the
// background). Each entry reads its arguments by position, calls one service
// and pushes its results; none raises a script error for a failing service.
//
// Localised texts and the rating prompt belong to the settings service, voice
// and the update check to their own services: the shell installs them with
// setOSNativeServices. An entry whose service is not installed does nothing
// and answers false, "" (a localised text: its key) or, for getAppUrl, the
// application's store link.
//
// Main thread only.

#include <functional>
#include <string>

struct lua_State;

namespace stage2d {

struct OSNativeServices {
    std::function<bool()> hasRated;
    std::function<void()> rateNow;
    std::function<void()> showRate;
    std::function<std::string()> getAppUrl;
    std::function<std::string(const std::string& name, const std::string& extension)> getLocalizedFileName;
    std::function<std::string(const std::string& key)> getUTF8LocaleString;
    std::function<void(const std::string& path)> startRecord;
    std::function<void()> stopRecord;
    std::function<void(const std::string& url)> playVoice;
    std::function<bool()> isVoicePlaying;
    // Called only while the internet is reachable.
    std::function<void()> checkUpdate;
};

// Replaces the installed services (all of them at once).
void setOSNativeServices(OSNativeServices services);

// Opens the module: package.loaded["OSNative"] when it is a table, else the
// global "OSNative" (made when missing; a global of another type is the error
// "name conflict for module 'OSNative'"), with its 29 functions; the table is
// left on the stack.
int luaopen_OSNative(lua_State* L);

// Calls the handler of setLeaveListener, if one was ever set, through the
// script engine's stack, and empties the stack. The application calls it when
// it enters the background.
void callLeaveListener();

// The stored handler id: -1 before any setLeaveListener, 0 after a value that
// is not a function.
int leaveListenerHandler();

}  // namespace stage2d
