#include "scripting/lua/ComponentLua.h"

#include <string_view>

#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d {

int ComponentLua::s_index = 0;

namespace {

constexpr const char* kComponentTable = "component";
constexpr const char* kScriptType = "cc.ComponentLua";

lua_State* engineState() {
    LuaEngine* engine = LuaEngine::existingInstance();
    return engine != nullptr && engine->getLuaStack() != nullptr ? engine->getLuaStack()->getState() : nullptr;
}

// Pushes registry.component, made when missing.
void pushComponentTable(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kComponentTable); /* table|nil */
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kComponentTable);
    }
}

// Keys a script table may not give the component: metamethods and the
// runtime's own fields would change how the proxy behaves.
bool reservedKey(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) return true;
    const char* key = lua_tostring(L, index);
    return (key[0] == '_' && key[1] == '_') || key[0] == '.' || std::string_view(key) == "tolua_ubox";
}

std::string swappedExtension(const std::string& name) {
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
        return name.substr(0, name.size() - 4) + ".luac";
    if (name.size() >= 5) return name.substr(0, name.size() - 5) + ".lua";
    return name;
}

}  // namespace

ComponentLua* ComponentLua::create(const std::string& scriptFileName) {
    if (lua_State* L = engineState()) {
        pushComponentTable(L);
        lua_pop(L, 1);
    }
    std::string name = scriptFileName;
    if (!FileUtils::getInstance()->isFileExist(name)) name = swappedExtension(name);
    auto* component = new ComponentLua(name);
    component->autorelease();
    return component;
}

ComponentLua::ComponentLua(const std::string& scriptFileName) : _scriptFileName(scriptFileName) {
    _loaded = loadScript();
}

ComponentLua::~ComponentLua() {
    lua_State* L = engineState();
    if (!_loaded || L == nullptr) return;
    pushComponentTable(L); /* components */
    lua_pushnil(L);
    lua_setfield(L, -2, _strIndex.c_str());
    lua_pop(L, 1);
}

bool ComponentLua::loadScript() {
    LuaEngine* engine = LuaEngine::existingInstance();
    if (engine == nullptr || engine->getLuaStack() == nullptr) return false;
    LuaStack* stack = engine->getLuaStack();
    lua_State* L = stack->getState();
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(_scriptFileName);
    const Data data = files->getDataFromFile(fullPath);
    if (data.getBytes() == nullptr || data.getSize() <= 0) {
        log("[LUA ERROR] cannot read component script '%s'", _scriptFileName.c_str());
        return false;
    }
    const int top = lua_gettop(L);
    if (stack->luaLoadBuffer(L, reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()),
                             fullPath.c_str()) != LUA_OK) {
        lua_settop(L, top);
        return false;
    }
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
        log("[LUA ERROR] component script '%s' failed: %s", _scriptFileName.c_str(), lua_tostring(L, -1));
        lua_settop(L, top);
        return false;
    }
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    storeScriptTable();
    lua_settop(L, top);
    return true;
}

// The script table is on top of the stack.
void ComponentLua::storeScriptTable() {
    lua_State* L = engineState();
    const CollectorPause pause(L);
    const int script = lua_gettop(L);
    _strIndex += std::to_string(++s_index);
    pushComponentTable(L); /* script components */
    lua_pushvalue(L, script);
    lua_setfield(L, -2, _strIndex.c_str());
    lua_pop(L, 1); /* script */

    // The script's entries become fields of this component's proxy only.
    toluafix_pushusertype_ccobject(L, static_cast<int>(_ID), &_luaID, this, kScriptType); /* script proxy */
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        lua_newtable(L); /* script proxy peer */
        lua_pushnil(L);
        while (lua_next(L, script) != 0) { /* script proxy peer k v */
            if (!reservedKey(L, -2)) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2); /* ... peer k k v */
                lua_rawset(L, -4); /* ... peer k */
            } else {
                lua_pop(L, 1);
            }
        }
        lua_setuservalue(L, -2); /* script proxy */
    }
    lua_pop(L, 1); /* script */
}

namespace {

// Calls the script table's function `name` (when it has one) with the
// component and the other arguments. It runs inside the stack's protected
// call: the look-up goes through the table's metatable, which may raise on
// an unknown key.
int callTableFunction(lua_State* L) { /* name key component args... */
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kComponentTable); /* ... components */
    if (!lua_istable(L, -1)) return 0;
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) != LUA_TTABLE) return 0;                          /* ... components script */
    if (lua_getfield(L, -1, lua_tostring(L, 1)) != LUA_TFUNCTION) return 0; /* ... components script f */
    lua_replace(L, 2); /* name f component args... components script */
    lua_settop(L, top);
    lua_call(L, top - 2, 1);
    return 1;
}

}  // namespace

void ComponentLua::callScriptFunction(const char* name, const float* delta) {
    LuaEngine* engine = LuaEngine::existingInstance();
    if (!_loaded || engine == nullptr || engine->getLuaStack() == nullptr) return;
    LuaStack* stack = engine->getLuaStack();
    lua_State* L = stack->getState();
    const CollectorPause pause(L);  // pushed from the component's update, outside any protected call
    lua_pushstring(L, name);
    lua_pushstring(L, _strIndex.c_str());
    stack->pushObject(this, kScriptType);
    if (delta != nullptr) stack->pushFloat(*delta);
    stack->executeInProtectedCall(callTableFunction, delta != nullptr ? 4 : 3);
}

void* ComponentLua::getScriptObject() const {
    lua_State* L = engineState();
    if (L == nullptr) return nullptr;
    if (!_loaded) {
        lua_pushnil(L);
        return nullptr;
    }
    pushComponentTable(L);                  /* components */
    lua_getfield(L, -1, _strIndex.c_str()); /* components script */
    lua_remove(L, -2);                      /* script */
    return nullptr;
}

void ComponentLua::update(float delta) { callScriptFunction("update", &delta); }

void ComponentLua::onEnter() { callScriptFunction("onEnter", nullptr); }

void ComponentLua::onExit() { callScriptFunction("onExit", nullptr); }

}  // namespace stage2d
