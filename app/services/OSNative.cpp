#include "app/services/OSNative.h"

#include <lua.hpp>

#include <mutex>
#include <vector>

#include "app/services/DeviceQueries.h"
#include "app/services/GameKitWrapper.h"
#include "app/services/GeoMath.h"
#include "app/services/NetworkReachability.h"
#include "app/services/PowerSupply.h"
#include "app/services/ShareAirDrop.h"
#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Data.h"
#include "platform/FileUtils.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d {
namespace {

OSNativeServices g_services;
int g_leaveHandler = -1;

// Texts by Lua's to-string conversion; a missing or non-text argument reads "".
std::string textArg(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                           ? lua_tolstring(L, index, &length)
                           : nullptr;
    return text != nullptr ? std::string(text, length) : std::string();
}

// Pushes the text and returns 1. The text is copied into Lua before the C++
// string goes, and a push that fails for memory raises only after it.
int pushText(lua_State* L, std::string text) {
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int isNetworkOpen(lua_State* L) {
    lua_pushboolean(L, isInternetReachable());
    return 1;
}

int showGames(lua_State*) {
    openUrl(artistPageLink());
    return 0;
}

int showRank(lua_State*) {
    GameKitWrapper* wrapper = GameKitWrapper::sharedWrapper();
    postFromEngineThread([wrapper] { wrapper->showLeaderboard(); });
    return 0;
}

int getFileData(lua_State* L) {
    const std::string path = textArg(L, 1);
    const Data data = path.empty() ? Data() : FileUtils::getInstance()->getDataFromFile(path);
    lua_pushlstring(L, data.isNull() ? "" : reinterpret_cast<const char*>(data.getBytes()),
                    data.isNull() ? 0 : static_cast<size_t>(data.getSize()));
    return 1;
}

int submitScore(lua_State* L) {
    const int64_t score = lua_tointeger(L, 1);
    GameKitWrapper::sharedWrapper()->reportScore(score, textArg(L, 2));
    return 0;
}

int shareFile(lua_State* L) {
    const std::string path = textArg(L, 1);
    if (!path.empty()) ShareAirDrop::getInstance()->shareFiles({path});
    return 0;
}

int hasRated(lua_State* L) {
    lua_pushboolean(L, g_services.hasRated && g_services.hasRated());
    return 1;
}

int rateNow(lua_State*) {
    if (g_services.rateNow) g_services.rateNow();
    return 0;
}

int showRate(lua_State*) {
    if (g_services.showRate) g_services.showRate();
    return 0;
}

std::string appUrl() { return g_services.getAppUrl ? g_services.getAppUrl() : appStoreLink(); }

int openUrlFromScript(lua_State* L) {
    openUrl(textArg(L, 1));
    return 0;
}

int showHome(lua_State*) {
    openUrl(appUrl());
    return 0;
}

int getAppUrl(lua_State* L) { return pushText(L, appUrl()); }

int isAppInstalledFromScript(lua_State* L) {
    lua_pushboolean(L, isAppInstalled(textArg(L, 1)));
    return 1;
}

int getLocalizedFileName(lua_State* L) {
    if (!g_services.getLocalizedFileName) return pushText(L, "");
    return pushText(L, g_services.getLocalizedFileName(textArg(L, 1), textArg(L, 2)));
}

int getUTF8LocaleString(lua_State* L) {
    std::string key = textArg(L, 1);
    if (!g_services.getUTF8LocaleString) return pushText(L, std::move(key));
    return pushText(L, g_services.getUTF8LocaleString(key));
}

int getPlayerIdFromScript(lua_State* L) { return pushText(L, getPlayerId()); }

int getPlayerNameFromScript(lua_State* L) { return pushText(L, getPlayerName()); }

int startLocation(lua_State*) {
    ShareAirDrop::getInstance()->startLocation();
    return 0;
}

int stopLocation(lua_State*) {
    ShareAirDrop::getInstance()->stopLocation();
    return 0;
}

int getLocation(lua_State* L) {
    ShareAirDrop* share = ShareAirDrop::getInstance();
    const LocationFix fix = share->readLocation();
    lua_pushnumber(L, fix.longitude);
    lua_pushnumber(L, fix.latitude);
    lua_pushnumber(L, fix.altitude);
    lua_pushlstring(L, share->address().data(), share->address().size());
    return 4;
}

int getGPSDistance(lua_State* L) {
    const GeoPoint from{lua_tonumber(L, 1), lua_tonumber(L, 2)};
    const GeoPoint to{lua_tonumber(L, 3), lua_tonumber(L, 4)};
    lua_pushnumber(L, greatCircleDistance(from, to));
    return 1;
}

int getNetworkType(lua_State* L) { return pushText(L, networkType()); }

int getBatteryLevel(lua_State* L) {
    lua_pushnumber(L, batteryLevel());
    return 1;
}

int startRecord(lua_State* L) {
    if (g_services.startRecord) g_services.startRecord(textArg(L, 1));
    return 0;
}

int stopRecord(lua_State*) {
    if (g_services.stopRecord) g_services.stopRecord();
    return 0;
}

int playVoice(lua_State* L) {
    if (g_services.playVoice) g_services.playVoice(textArg(L, 1));
    return 0;
}

int isVoicePlaying(lua_State* L) {
    lua_pushboolean(L, g_services.isVoicePlaying && g_services.isVoicePlaying());
    return 1;
}

int checkUpdate(lua_State*) {
    if (g_services.checkUpdate && isInternetReachable()) g_services.checkUpdate();
    return 0;
}

int setLeaveListener(lua_State* L) {
    const int count = lua_gettop(L);
    if (count != 1) return luaL_error(L, "Illegal param num for setLeaveListener, required 1, provided %d", count);
    const int handler = toluafix_ref_function(L, 1, 0);
    if (g_leaveHandler >= 0) {
        toluafix_remove_function_by_refid(L, g_leaveHandler);
        g_leaveHandler = -1;
    }
    g_leaveHandler = handler;
    return 0;
}

// The module's entries for the script reference (the player registers them;
// stage2d-luarun has no OSNative).
// @player OSNative.isNetworkOpen
//   OSNative.isNetworkOpen() -> boolean
//   True while a network interface other than the loopback is up with a routable address.
// @player OSNative.getNetworkType
//   OSNative.getNetworkType() -> string
//   "WIFI" while a wireless link reaches out, else "4G" for any other link (a wired one too), else "".
// @player OSNative.showGames
//   OSNative.showGames()
//   Opens the maker's store page; its link is the store's own scheme, which the desktop does not open.
// @player OSNative.showRank
//   OSNative.showRank()
//   Shows the game service's leaderboard; Linux has no game service: a message box says it is not supported.
// @player OSNative.submitScore
//   OSNative.submitScore(score: integer, category: string)
//   Reports a score to the game service while the player is signed in to it; nothing on Linux.
// @player OSNative.getPlayerId
//   OSNative.getPlayerId() -> string
//   The game service's player identifier while signed in; on Linux the machine's serial number in upper case,
//   "" when it cannot be read (it is root's only on many systems).
// @player OSNative.getPlayerName
//   OSNative.getPlayerName() -> string
//   The game service's alias while signed in; on Linux the host name.
// @player OSNative.getFileData
//   OSNative.getFileData(path: string) -> string
//   The bytes of a file found as pictures are ("" when it is missing or the path is empty).
// @player OSNative.shareFile
//   OSNative.shareFile(path: string)
//   Shares a file with the system's sharing service; Linux has none: the log says so.
// @player OSNative.hasRated
//   OSNative.hasRated() -> boolean
//   Whether the rating prompt's "rate" was chosen (kept in the preferences).
// @player OSNative.showRate
//   OSNative.showRate()
//   Shows the rating prompt (a two-button alert with the texts "msgRateTitle" and "msgRateBody" of the string
//   table) while the internet is reachable and the game has not been rated.
// @player OSNative.rateNow
//   OSNative.rateNow()
//   Records the game as rated and shows the "msgRateBonusMessage" text in a message box.
// @player OSNative.openUrl
//   OSNative.openUrl(url: string)
//   Opens an http, https or mailto URL with the desktop's opener; any other is not opened.
// @player OSNative.showHome
//   OSNative.showHome()
//   Opens the game's store link (getAppUrl); a store scheme is not opened on Linux.
// @player OSNative.getAppUrl
//   OSNative.getAppUrl() -> string
//   The game's store link.
// @player OSNative.isAppInstalled
//   OSNative.isAppInstalled(identifier: string) -> boolean
//   True when a desktop entry "identifier.desktop" is installed in an "applications" folder of the XDG data
//   folders.
// @player OSNative.getLocalizedFileName
//   OSNative.getLocalizedFileName(name: string, extension: string) -> string
//   The name with the player's language suffix and the extension ("strings" and "xml" give the string
//   table's file name).
// @player OSNative.getUTF8LocaleString
//   OSNative.getUTF8LocaleString(key: string) -> string
//   The text of the key in the string table ("strings" with the language suffix, ".xml", a property list found
//   as pictures are; else "strings.xml"); the key itself when the table or the key is missing.
// @player OSNative.startLocation
//   OSNative.startLocation()
//   Starts the location service; Linux has none, so getLocation keeps giving zeros.
// @player OSNative.stopLocation
//   OSNative.stopLocation()
//   Stops the location service.
// @player OSNative.getLocation
//   OSNative.getLocation() -> number, number, number, string
//   The last fix: longitude, latitude (degrees, shifted to the grid of mainland China's maps inside its box),
//   altitude (metres) and the address; zeros and "" without a fix.
// @player OSNative.getGPSDistance
//   OSNative.getGPSDistance(longitude1: number, latitude1: number, longitude2: number, latitude2: number) -> number
//   The great-circle distance in metres between two points given in degrees.
// @player OSNative.getBatteryLevel
//   OSNative.getBatteryLevel() -> number
//   The batteries' charge from 0 to 1; 1 on a machine without a battery.
// @player OSNative.startRecord
//   OSNative.startRecord(path: string)
//   Records a voice note from the default capture device (8,000 Hz mono, AAC in MPEG-4) into the file.
// @player OSNative.stopRecord
//   OSNative.stopRecord()
//   Ends the recording and closes the file.
// @player OSNative.playVoice
//   OSNative.playVoice(url: string)
//   Plays a voice note from a "file://" URL.
// @player OSNative.isVoicePlaying
//   OSNative.isVoicePlaying() -> boolean
//   True while a voice note plays.
// @player OSNative.checkUpdate
//   OSNative.checkUpdate()
//   While the internet is reachable, asks the endpoint that STAGE2D_UPDATE_URL names whether a newer version
//   exists (nothing is asked without it).
// @player OSNative.setLeaveListener
//   OSNative.setLeaveListener(handler: function)
//   calls handler()
//   The handler runs when the application goes to the background; a later call replaces it.
const luaL_Reg kFunctions[] = {
    {"isNetworkOpen", isNetworkOpen},
    {"showGames", showGames},
    {"showRank", showRank},
    {"getFileData", getFileData},
    {"submitScore", submitScore},
    {"shareFile", shareFile},
    {"hasRated", hasRated},
    {"rateNow", rateNow},
    {"showRate", showRate},
    {"openUrl", openUrlFromScript},
    {"showHome", showHome},
    {"getAppUrl", getAppUrl},
    {"isAppInstalled", isAppInstalledFromScript},
    {"getLocalizedFileName", getLocalizedFileName},
    {"getUTF8LocaleString", getUTF8LocaleString},
    {"getPlayerId", getPlayerIdFromScript},
    {"getPlayerName", getPlayerNameFromScript},
    {"startLocation", startLocation},
    {"stopLocation", stopLocation},
    {"getLocation", getLocation},
    {"getGPSDistance", getGPSDistance},
    {"getNetworkType", getNetworkType},
    {"getBatteryLevel", getBatteryLevel},
    {"startRecord", startRecord},
    {"stopRecord", stopRecord},
    {"playVoice", playVoice},
    {"isVoicePlaying", isVoicePlaying},
    {"checkUpdate", checkUpdate},
    {"setLeaveListener", setLeaveListener},
    {nullptr, nullptr},
};

}  // namespace

void setOSNativeServices(OSNativeServices services) { g_services = std::move(services); }

int luaopen_OSNative(lua_State* L) {
    luaL_checkversion(L);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);  // ... loaded
    if (lua_getfield(L, -1, "OSNative") != LUA_TTABLE) {       // ... loaded entry
        lua_pop(L, 1);                                         // ... loaded
        const int global = lua_getglobal(L, "OSNative");       // ... loaded g
        if (global != LUA_TTABLE) {
            if (global != LUA_TNIL) return luaL_error(L, "name conflict for module '%s'", "OSNative");
            lua_pop(L, 1);                 // ... loaded
            lua_newtable(L);               // ... loaded t
            lua_pushvalue(L, -1);          // ... loaded t t
            lua_setglobal(L, "OSNative");  // ... loaded t
        }
        lua_pushvalue(L, -1);             // ... loaded t t
        lua_setfield(L, -3, "OSNative");  // ... loaded t
    }
    lua_remove(L, -2);                // ... t
    luaL_setfuncs(L, kFunctions, 0);  // ... t
    return 1;
}

void callLeaveListener() {
    // -1: never set; 0: the last value was no function, so nothing can run.
    if (g_leaveHandler <= 0) return;
    LuaEngine* engine = LuaEngine::existingInstance();
    if (engine == nullptr) return;
    LuaStack* stack = engine->getLuaStack();
    stack->executeFunctionByHandler(g_leaveHandler, 0);
}

int leaveListenerHandler() { return g_leaveHandler; }

}  // namespace stage2d
