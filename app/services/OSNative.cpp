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
