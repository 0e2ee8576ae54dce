// Hand-written functions of module "cc": the singleton getters and file reads
// that return what the generated forms cannot, the script-owned properties
// tree, and the stores of the other hand-written files, class by class.

#include "scripting/bindings/manual/register_cc_manual_bindings.h"

#include <string>

#include "foundation/formats/Properties.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ActionExtrasBindings.h"
#include "scripting/bindings/manual/CameraExtrasBindings.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/ConsoleBindings.h"
#include "scripting/bindings/manual/DrawingBindings.h"
#include "scripting/bindings/manual/EventListenerBindings.h"
#include "scripting/bindings/manual/LabelBindings.h"
#include "scripting/bindings/manual/LayerExtrasBindings.h"
#include "scripting/bindings/manual/LayerInputBindings.h"
#include "scripting/bindings/manual/MenuBindings.h"
#include "scripting/bindings/manual/NodeExtrasBindings.h"
#include "scripting/bindings/manual/PlatformExtrasBindings.h"
#include "scripting/bindings/manual/PolygonExtrasBindings.h"
#include "scripting/bindings/manual/SchedulerExtrasBindings.h"
#include "scripting/bindings/manual/ShaderProgramBindings.h"
#include "scripting/bindings/manual/SpriteExtrasBindings.h"
#include "scripting/bindings/manual/TextureLoadingBindings.h"
#include "scripting/bindings/manual/TileMapBindings.h"

namespace {

// The count formats of the hand-written functions.
constexpr const char* kCountMessage1 = "%s has wrong number of arguments: %d, was expecting %d\n";
constexpr const char* kCountMessage3 = "%s has wrong number of arguments: %d, was expecting %d\n ";

int wrongCount(lua_State* L, const char* format, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, format, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// @script cc.UserDefault:getInstance
//   cc.UserDefault:getInstance() -> cc.UserDefault
//   The preferences store (getIntegerForKey(key, default), setIntegerForKey(key, value), ..., flush() to
//   write them now); the player keeps them in $XDG_CONFIG_HOME/stage2d-player/preferences.plist.
int userDefaultGetInstance(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, kCountMessage1, "cc.UserDefault:getInstance", argc, 0);
    object_to_luaval(L, "cc.UserDefault", stage2d::UserDefault::getInstance());
    return 1;
}

// Reads the file named by argument 2 with `read`, which pushes the result;
// the name's C++ string is gone before a count error long-jumps.
template <class Read>
int readNamedFile(lua_State* L, const char* scriptName, const char* functionName, Read read) {
    auto* self = stage2d::bindings::receiver<stage2d::FileUtils>(L, "cc.FileUtils", functionName);
    const int argc = lua_gettop(L) - 1;
    stage2d::bindings::Failure failure;
    const int status = stage2d::bindings::attempt(failure, [&]() -> int {
        std::string name;
        if (argc != 1 || !luaval_to_std_string(L, 2, &name, scriptName)) return stage2d::bindings::kWrongCount;
        read(self, self->fullPathForFilename(name));
        return stage2d::bindings::kPushed;
    });
    return stage2d::bindings::finish(L, status, failure, functionName, kCountMessage1, scriptName, argc, 1);
}

// @script cc.FileUtils:getStringFromFile
//   obj:getStringFromFile(name: string) -> string
//   The file's text (found through the search paths) up to its first zero byte; "" when it cannot be read.
// The text up to its first zero byte; empty when the file cannot be read.
int fileUtilsGetStringFromFile(lua_State* L) {
    return readNamedFile(L, "cc.FileUtils:getStringFromFile", "lua_stage2d_FileUtils_getStringFromFile",
                         [L](stage2d::FileUtils* files, const std::string& path) {
                             const std::string text = files->getStringFromFile(path);
                             lua_pushstring(L, text.c_str());
                         });
}

// @script cc.FileUtils:getDataFromFile
//   obj:getDataFromFile(name: string) -> string or nil
//   Every byte of the file as a string; nil when it is missing or empty.
// Every byte; nil when the file is missing or empty.
int fileUtilsGetDataFromFile(lua_State* L) {
    return readNamedFile(L, "cc.FileUtils:getDataFromFile", "lua_stage2d_FileUtils_getDataFromFile",
                         [L](stage2d::FileUtils* files, const std::string& path) {
                             const stage2d::Data data = files->getDataFromFile(path);
                             if (data.getBytes() == nullptr || data.getSize() <= 0)
                                 lua_pushnil(L);
                             else
                                 lua_pushlstring(L, reinterpret_cast<const char*>(data.getBytes()),
                                                 static_cast<size_t>(data.getSize()));
                         });
}

// @script cc.Properties:createNonRefCounted
//   cc.Properties:createNonRefCounted(path: string) -> cc.Properties or nil
//   Reads a properties file (a "namespace/name" suffix picks a namespace in it); nil when it cannot.
// A tree owned by its proxy: the class's collector deletes it, after making the
// proxies of its namespaces (tied to it as they are pushed) refer to nothing.
int propertiesCreateNonRefCounted(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_Properties_createNonRefCounted";
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, kCountMessage3, "cc.Properties:createNonRefCounted", argc, 1);
    stage2d::bindings::Failure failure;
    const int status = stage2d::bindings::attempt(failure, [&]() -> int {
        std::string path;
        if (!luaval_to_std_string(L, 2, &path, "cc.Properties:createNonRefCounted"))
            return stage2d::bindings::kInvalidArguments;
        stage2d::Properties* tree = stage2d::Properties::createNonRefCounted(path);
        if (!tree) {
            lua_pushnil(L);
            return stage2d::bindings::kPushed;
        }
        tolua_pushusertype(L, tree, getLuaTypeName(tree, "cc.Properties"));
        tolua_register_gc(L, lua_gettop(L));
        return stage2d::bindings::kPushed;
    });
    return stage2d::bindings::finish(L, status, failure, kFunction, kCountMessage3, "cc.Properties:createNonRefCounted",
                                     argc, 1);
}

}  // namespace

int register_cc_manual_bindings(lua_State* L) {
    if (!L) return 0;
    using stage2d::bindings::storeClassFunctions;
    storeClassFunctions(
        L, "cc.FileUtils",
        {{"getStringFromFile", fileUtilsGetStringFromFile}, {"getDataFromFile", fileUtilsGetDataFromFile}});
    storeClassFunctions(L, "cc.UserDefault", {{"getInstance", userDefaultGetInstance}});
    stage2d::bindings::storeGLProgramFunctions(L);
    stage2d::bindings::storeEventListenerFunctions(L);
    stage2d::bindings::storePlatformExtraFunctions(L);
    stage2d::bindings::storeConsoleFunctions(L);
    stage2d::bindings::storeNodeExtraFunctions(L);
    stage2d::bindings::storeDrawingFunctions(L);
    stage2d::bindings::storeSpriteExtraFunctions(L);
    stage2d::bindings::storeActionExtraFunctions(L);
    stage2d::bindings::storeLayerExtraFunctions(L);
    stage2d::bindings::storeMenuFunctions(L);
    stage2d::bindings::storeLayerInputFunctions(L);
    stage2d::bindings::storeSchedulerExtraFunctions(L);
    stage2d::bindings::storePolygonExtraFunctions(L);
    stage2d::bindings::storeLabelFunctions(L);
    stage2d::bindings::storeGLProgramStateFunctions(L);
    stage2d::bindings::storeOrbitCameraFunctions(L);
    stage2d::bindings::storeTextureCacheFunctions(L);
    stage2d::bindings::storeCameraFunctions(L);
    stage2d::bindings::storeTileMapFunctions(L);
    storeClassFunctions(L, "cc.Properties",
                        {{"createNonRefCounted", propertiesCreateNonRefCounted},
                         {".collector", stage2d::bindings::collectOwner<stage2d::Properties>}});
    return 0;
}
