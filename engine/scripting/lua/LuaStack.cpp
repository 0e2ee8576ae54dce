// The script stack: creation and registrations, running code, pushing values
// and calls by function id. Loading bytes (ciphered or not) is in ScriptLoader.cpp.

#include "scripting/lua/LuaStack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/String.h"
#include "platform/FileUtils.h"
#include "renderer/core/DeferredFrameStart.h"
#include "scripting/lua/ScriptState.h"
#include "scripting/lua/bridge/LuaBridge.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d {

namespace {

ScriptRegistrations s_registrations = nullptr;

// The text of "print": each argument through the global tostring, joined by tabs.
// Leaves the line on top of the stack.
void printLine(lua_State* L) {
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring"); /* args tostring */
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, count + 1); /* args tostring <buffer> tostring */
        lua_pushvalue(L, i);
        lua_call(L, 1, 1); /* ... text */
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) luaL_addchar(&line, '\t');
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
}

// The engine's print formats its arguments as Lua's does and drops the line:
// the player shows nothing (scripts use release_print).
int luaPrint(lua_State* L) {
    printLine(L);
    return 0;
}

// @script release_print
//   release_print(...)
//   Writes the arguments (tab-separated, as print formats them) as one line "[LUA-print] ..." to the
//   engine's log: the player's terminal, its -console window and its -write-debug-log file.
int luaReleasePrint(lua_State* L) {
    printLine(L);
    log("[LUA-print] %s", lua_tostring(L, -1));
    return 0;
}

// The integer a script's result stands for (see LuaStack.h).
int resultCode(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNUMBER:
        case LUA_TSTRING: {
            int exact = 0;
            const lua_Integer value = lua_tointegerx(L, index, &exact);
            return exact ? static_cast<int>(lowBits<unsigned int>(value)) : 0;
        }
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index);
        default:
            return 0;
    }
}

// Reads of script state the engine makes run in a protected call: a game may
// give _G (or package, or a component's table) a metatable whose __index
// raises on unknown names, and an error outside a protected call reaches
// Lua's panic handler, which ends the program. These are the bodies of such
// calls; their arguments are named in the stack comments.

int lookUpGlobal(lua_State* L) { /* name */
    lua_getglobal(L, lua_tostring(L, 1));
    return 1;
}

// Pushes the global `name` as a script reading it gets it (through _G's
// __index when it is not set); nil when the look-up raised (the error is
// dropped: there is no handler to give it to).
void pushGlobalProtected(lua_State* L, const char* name) {
    lua_pushglobaltable(L); /* ... _G */
    lua_pushstring(L, name);
    // Set, or no metatable to consult: the raw value is what a script reads.
    if (lua_rawget(L, -2) != LUA_TNIL || !lua_getmetatable(L, -2)) { /* ... _G value */
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 3); /* ... */
    lua_pushcfunction(L, lookUpGlobal);
    lua_pushstring(L, name);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) { /* ... value|message */
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

int callGlobalFunction(lua_State* L) { /* name */
    const char* name = lua_tostring(L, 1);
    if (lua_getglobal(L, name) != LUA_TFUNCTION) { /* name f|other */
        log("[LUA ERROR] name '%s' does not represent a Lua function", name);
        return 0;
    }
    lua_call(L, 0, 1);
    return 1;
}

int appendSearchPath(lua_State* L) { /* path */
    lua_getglobal(L, "package");     /* path package */
    lua_getfield(L, -1, "path");     /* path package old */
    lua_pushfstring(L, "%s;%s/?.lua", lua_tostring(L, -1), lua_tostring(L, 1));
    lua_setfield(L, 2, "path");
    return 0;
}

int insertLoader(lua_State* L) {    /* loader */
    lua_getglobal(L, "package");    /* loader package */
    lua_getfield(L, -1, "loaders"); /* loader package loaders */
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 2; --i) {
        lua_rawgeti(L, -1, i); /* loader package loaders loaders[i] */
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 2);
    return 0;
}

int collectEverything(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

int forgetLoadedModule(lua_State* L) { /* name */
    const char* name = lua_tostring(L, 1);
    lua_getglobal(L, "package");                 /* name package */
    lua_getfield(L, -1, "loaded");               /* name package loaded */
    if (lua_getfield(L, -1, name) != LUA_TNIL) { /* name package loaded module */
        lua_pushnil(L);
        lua_setfield(L, -3, name);
    }
    return 0;
}

}  // namespace

void setScriptRegistrations(ScriptRegistrations registrations) { s_registrations = registrations; }

LuaStack* LuaStack::create() {
    auto* stack = new (std::nothrow) LuaStack();
    if (stack == nullptr) return nullptr;
    if (!stack->init()) {
        delete stack;
        return nullptr;
    }
    stack->autorelease();
    return stack;
}

LuaStack* LuaStack::createForState(lua_State* L) {
    auto* stack = new (std::nothrow) LuaStack();
    if (stack == nullptr) return nullptr;
    stack->initWithLuaState(L);
    stack->autorelease();
    return stack;
}

LuaStack::~LuaStack() {
    if (_state == nullptr) return;
    // Objects still held by calls that ended by an error go while the state,
    // which their proxies live in, is still open.
    releaseHoldsOfEndedCalls();
    // Closing hands every finalizable object to the collector's list of
    // pending finalizers without resetting how many it runs a step. When the
    // last cycle rested after its finalizers (that count is zero), a full
    // collection asked for by a finalizer during the close stepped for ever
    // without running one. A full collection first leaves the collector at
    // the start of a cycle, from which such a collection ends. A finalizer's
    // error breaks a collection off (reported like a callback's); each try
    // runs that finalizer, so the next goes on from there.
    constexpr int kCollectionTries = 64;
    const int top = lua_gettop(_state);
    for (int tries = 0; tries < kCollectionTries; ++tries) {
        lua_pushcfunction(_state, collectEverything);
        int messageHandler = 0;
        const int status = callProtected(0, 0, messageHandler);
        lua_settop(_state, top);
        if (status == LUA_OK) break;
    }
    LuaBridge::forgetState(_state);
    lua_close(_state);
}

bool LuaStack::initWithLuaState(lua_State* L) {
    _state = L;
    return true;
}

bool LuaStack::init() {
    _state = createScriptState();
    if (_state == nullptr) return false;
    toluafix_open(_state);
    // The loader finds the stack of the state it loads into here.
    lua_pushlightuserdata(_state, this);
    lua_setfield(_state, LUA_REGISTRYINDEX, kStackRegistryKey);

    const luaL_Reg globals[] = {{"print", luaPrint}, {"release_print", luaReleasePrint}, {nullptr, nullptr}};
    lua_pushglobaltable(_state);
    luaL_setfuncs(_state, globals, 0);
    lua_pop(_state, 1);

    // The registrations fill the map again, for this state's classes.
    luaTypeByTypeInfoName.clear();
    if (s_registrations != nullptr) s_registrations(_state);

    addLuaLoader(packagedScriptLoader);
    lua_settop(_state, 0);
    return true;
}

void LuaStack::addSearchPath(const char* path) {
    lua_pushstring(_state, path);
    executeInProtectedCall(appendSearchPath, 1);
}

void LuaStack::addLuaLoader(lua_CFunction func) {
    if (func == nullptr) return;
    lua_pushcfunction(_state, func);
    executeInProtectedCall(insertLoader, 1);
}

int LuaStack::reload(const char* moduleName) {
    if (moduleName == nullptr || moduleName[0] == '\0') return 1;
    lua_pushstring(_state, moduleName);
    executeInProtectedCall(forgetLoadedModule, 1);
    const std::string require = std::string("require '") + moduleName + "'";
    return executeString(require.c_str());
}

void LuaStack::removeScriptObjectByObject(Ref* object) { toluafix_remove_ccobject_by_refid(_state, object->_luaID); }

void LuaStack::removeScriptHandler(int handler) { toluafix_remove_function_by_refid(_state, handler); }

int LuaStack::reallocateScriptHandler(int handler) {
    toluafix_get_function_by_refid(_state, handler); /* function|nil */
    if (!lua_isfunction(_state, -1)) {
        lua_pop(_state, 1);
        return -1;
    }
    const int newHandler = toluafix_ref_function(_state, lua_gettop(_state), 0);
    lua_pop(_state, 1);
    return newHandler;
}

int LuaStack::executeString(const char* codes) {
    luaL_loadstring(_state, codes); /* function|message */
    return executeFunction(0);
}

int LuaStack::executeScriptFile(const char* filename) {
    const std::string stripped = stripScriptExtension(filename != nullptr ? filename : "");
    FileUtils* files = FileUtils::getInstance();
    std::string name = stripped;
    if (files->isFileExist(stripped + ".lua"))
        name = stripped + ".lua";
    else if (files->isFileExist(stripped + ".luac"))
        name = stripped + ".luac";

    const std::string fullPath = files->fullPathForFilename(name);
    const Data data = files->getDataFromFile(fullPath);
    if (data.getBytes() == nullptr || data.getSize() <= 0) {
        log("[LUA ERROR] cannot read script file '%s'", name.c_str());
        return 0;
    }
    if (luaLoadBuffer(_state, reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()),
                      fullPath.c_str()) != LUA_OK)
        return 0;
    return executeFunction(0);
}

int LuaStack::executeGlobalFunction(const char* functionName) {
    // Looked up inside the call: an error of the look-up is reported as the
    // function's own would be.
    lua_pushstring(_state, functionName);
    return executeInProtectedCall(callGlobalFunction, 1);
}

void LuaStack::clean() { lua_settop(_state, 0); }

void LuaStack::pushInt(int value) { lua_pushinteger(_state, value); }
void LuaStack::pushFloat(float value) { lua_pushnumber(_state, value); }
void LuaStack::pushLong(long value) { lua_pushnumber(_state, static_cast<lua_Number>(value)); }
void LuaStack::pushBoolean(bool value) { lua_pushboolean(_state, value); }
// Pushes that allocate take no collector step (see CollectorPause.h): the
// engine pushes a callback's values outside any protected call.
void LuaStack::pushString(const char* value) {
    const CollectorPause pause(_state);
    lua_pushstring(_state, value);
}
void LuaStack::pushString(const char* value, int length) {
    const CollectorPause pause(_state);
    lua_pushlstring(_state, value, static_cast<size_t>(length));
}
void LuaStack::pushNil() { lua_pushnil(_state); }

void LuaStack::pushObject(Ref* object, const char* typeName) {
    if (object == nullptr) {
        lua_pushnil(_state);
        return;
    }
    const auto found = luaTypeByTypeInfoName.find(typeid(*object).name());
    const char* type = found != luaTypeByTypeInfoName.end() ? found->second.c_str() : typeName;
    toluafix_pushusertype_ccobject(_state, static_cast<int>(object->_ID), &object->_luaID, object, type);
}

void LuaStack::pushLuaValue(const LuaValue& value) {
    switch (value.getType()) {
        case LuaValueType::TypeInt:
            pushInt(value.intValue());
            break;
        case LuaValueType::TypeFloat:
            pushFloat(value.floatValue());
            break;
        case LuaValueType::TypeBoolean:
            pushBoolean(value.booleanValue());
            break;
        case LuaValueType::TypeString:
            pushString(value.stringValue().c_str());
            break;
        case LuaValueType::TypeDict:
            pushLuaValueDict(value.dictValue());
            break;
        case LuaValueType::TypeArray:
            pushLuaValueArray(value.arrayValue());
            break;
        case LuaValueType::TypeObject:
            pushObject(value.ccobjectValue(), value.getObjectTypename().c_str());
            break;
    }
}

void LuaStack::pushLuaValueDict(const LuaValueDict& dict) {
    const CollectorPause pause(_state);
    lua_newtable(_state); /* table */
    for (const auto& [key, value] : dict) {
        lua_pushstring(_state, key.c_str()); /* table key */
        pushLuaValue(value);                 /* table key value */
        lua_rawset(_state, -3);
    }
}

void LuaStack::pushLuaValueArray(const LuaValueArray& array) {
    const CollectorPause pause(_state);
    lua_newtable(_state); /* table */
    lua_Integer index = 1;
    for (const LuaValue& value : array) {
        pushLuaValue(value); /* table value */
        lua_rawseti(_state, -2, index++);
    }
}

bool LuaStack::pushFunctionByHandler(int handler) {
    const CollectorPause pause(_state);
    toluafix_get_function_by_refid(_state, handler); /* function|nil */
    if (!lua_isfunction(_state, -1)) {
        log("[LUA ERROR] function refid '%d' does not reference a Lua function", handler);
        lua_pop(_state, 1);
        return false;
    }
    return true;
}

// Calls the function below the top numArgs values with the scripts' message
// handler (when there is one); messageHandler receives its absolute index, 0
// without one. On error the error value is left on top.
int LuaStack::callProtected(int numArgs, int numResults, int& messageHandler) {
    // A script may draw at once (the gl and primitive functions, a node
    // capture): a frame whose start the director put off starts before it runs.
    DeferredFrameStart::settle();
    const int functionIndex = lua_gettop(_state) - numArgs;
    {
        const CollectorPause pause(_state);
        pushGlobalProtected(_state, "__G__TRACKBACK__"); /* function args handler|other */
    }
    if (lua_isfunction(_state, -1)) {
        lua_insert(_state, functionIndex); /* handler function args */
        messageHandler = functionIndex;
    } else {
        lua_pop(_state, 1);
        messageHandler = 0;
    }
    const BoundCallScope holds = currentHolds();
    ++_callFromLua;
    int status = LUA_OK;
    {
        // The called code collects as usual, even while the engine code that
        // pushed its values holds the collector.
        const CollectorLift lift(_state);
        status = lua_pcall(_state, numArgs, numResults, messageHandler);
    }
    --_callFromLua;
    // Objects that bound calls ended by an error still hold go back now.
    leaveBoundCall(holds);
    return status;
}

int LuaStack::executeInProtectedCall(lua_CFunction body, int numArgs) {
    lua_pushcfunction(_state, body);
    if (numArgs > 0) lua_insert(_state, -(numArgs + 1));
    return executeFunction(numArgs);
}

int LuaStack::executeFunction(int numArgs) {
    if (!lua_isfunction(_state, -(numArgs + 1))) {
        lua_pop(_state, numArgs + 1);
        return 0;
    }
    int messageHandler = 0;
    if (callProtected(numArgs, 1, messageHandler) != LUA_OK) {
        lua_pop(_state, messageHandler != 0 ? 2 : 1);
        return 0;
    }
    const int result = resultCode(_state, -1);
    lua_pop(_state, messageHandler != 0 ? 2 : 1);
    return result;
}

int LuaStack::executeFunctionByHandler(int handler, int numArgs) {
    const CollectorPause pause(_state);
    // The height below the arguments, which the call uses up.
    const int top = std::max(lua_gettop(_state) - std::max(numArgs, 0), 0);
    int result = 0;
    if (pushFunctionByHandler(handler)) { /* args function */
        if (numArgs > 0) lua_insert(_state, -(numArgs + 1));
        result = executeFunction(numArgs);
    }
    lua_settop(_state, top);
    return result;
}

int LuaStack::executeFunctionReturnArray(int handler, int numArgs, int numResults, __Array& resultArray) {
    const CollectorPause pause(_state);
    // The height below the arguments: the call uses them up, so setting the
    // stack back to the height with them would leave nils in their place.
    const int top = lua_gettop(_state) - numArgs;
    if (!pushFunctionByHandler(handler)) {
        // Nothing ran: not a success (pushFunctionByHandler logged the id).
        lua_settop(_state, top);
        return 0;
    }
    if (numArgs > 0) lua_insert(_state, -(numArgs + 1));
    int messageHandler = 0;
    if (callProtected(numArgs, numResults, messageHandler) != LUA_OK || numResults <= 0) {
        lua_settop(_state, top);
        return 0;
    }
    for (int i = 0; i < numResults; ++i) {
        switch (lua_type(_state, -1)) {
            case LUA_TBOOLEAN:
                resultArray.addObject(__Bool::create(lua_toboolean(_state, -1) != 0));
                break;
            case LUA_TNUMBER:
                resultArray.addObject(__Double::create(lua_tonumber(_state, -1)));
                break;
            case LUA_TSTRING: {
                size_t length = 0;
                const char* text = lua_tolstring(_state, -1, &length);
                resultArray.addObject(__String::create(std::string(text, length)));
                break;
            }
            case LUA_TUSERDATA: {
                // Only proxies of engine objects: other userdata carry no Ref.
                tolua_Error error;
                if (tolua_isusertype(_state, lua_gettop(_state), "cc.Ref", 0, &error) != 0) {
                    if (auto* object = static_cast<Ref*>(tolua_tousertype(_state, -1, nullptr)))
                        resultArray.addObject(object);
                }
                break;
            }
            default:
                // The array holds engine objects only and no null entries.
                break;
        }
        lua_pop(_state, 1);
    }
    lua_settop(_state, top);
    return 1;
}

int LuaStack::executeFunction(int handler, int numArgs, int numResults,
                              const std::function<void(lua_State*, int)>& func) {
    const CollectorPause pause(_state);
    if (!pushFunctionByHandler(handler)) return 0;  // nothing ran; logged
    if (numArgs > 0) lua_insert(_state, -(numArgs + 1));
    int messageHandler = 0;
    if (callProtected(numArgs, numResults, messageHandler) != LUA_OK) {
        lua_pop(_state, messageHandler != 0 ? 2 : 1);
        return 0;
    }
    if (numResults > 0 && func) func(_state, numResults);
    if (messageHandler != 0) lua_pop(_state, 1);
    return 1;
}

bool LuaStack::handleAssert(const char* msg) {
    if (_callFromLua == 0) return false;
    luaL_error(_state, "ASSERT FAILED ON LUA EXECUTE: %s", msg != nullptr ? msg : "unknown");
    return true;
}

void LuaStack::setXXTEAKeyAndSign(const char* key, int keyLen, const char* sign, int signLen) {
    cleanupXXTEAKeyAndSign();
    if (key == nullptr || sign == nullptr || keyLen <= 0 || signLen <= 0) return;
    _xxteaKey.assign(key, key + keyLen);
    _xxteaSign.assign(sign, sign + signLen);
    _xxteaEnabled = true;
}

void LuaStack::cleanupXXTEAKeyAndSign() {
    // Overwrite before freeing: the key should not linger in freed memory.
    std::fill(_xxteaKey.begin(), _xxteaKey.end(), 0);
    _xxteaKey.clear();
    _xxteaSign.clear();
    _xxteaEnabled = false;
}

}  // namespace stage2d
