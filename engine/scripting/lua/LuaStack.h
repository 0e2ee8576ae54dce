#pragma once
// The program's one Lua state and every call from the engine into it.
//
// Main thread only. Every path into the scripts is a protected call through
// executeFunction: a script error never reaches engine code, it goes to the
// scripts' own global "__G__TRACKBACK__" (when there is one) and the call's
// result falls back to 0. The stack also keeps the cipher key and signature
// word of packaged script files (ScriptLoader.h) and is the one place where
// script bytes become chunks (luaLoadBuffer).

#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "foundation/base/Ref.h"
#include "scripting/lua/LuaValue.h"

namespace stage2d {

class __Array;

// The registrations a new stack runs between opening its tables and placing
// its loader (the binding layer installs them: it sits above this library).
using ScriptRegistrations = void (*)(lua_State*);
void setScriptRegistrations(ScriptRegistrations registrations);

class LuaStack : public Ref {
public:
    // A new state with every registration (init), autoreleased; null when the
    // state cannot be made.
    static LuaStack* create();
    // A stack around an existing state, which it then owns; no registrations.
    static LuaStack* createForState(lua_State* L);

    ~LuaStack() override;

    lua_State* getState() { return _state; }

    // Appends "<path>/?.lua" to package.path.
    virtual void addSearchPath(const char* path);
    // Puts the loader at package.loaders[2]: after the preload searcher, before
    // the file searchers. Null changes nothing.
    virtual void addLuaLoader(lua_CFunction func);
    // Forgets package.loaded[moduleName] and requires it again; 1 for an empty name.
    virtual int reload(const char* moduleName);

    virtual void removeScriptObjectByObject(Ref* object);
    virtual void removeScriptHandler(int handler);
    // A new function id for the same function; -1 when the id names none.
    virtual int reallocateScriptHandler(int handler);

    // Results of the execute family: an integral number (or numeric text) gives
    // its value, a boolean 1 or 0, anything else and every failure 0.
    virtual int executeString(const char* codes);
    virtual int executeScriptFile(const char* filename);
    virtual int executeGlobalFunction(const char* functionName);

    // Empties the Lua stack.
    virtual void clean();

    virtual void pushInt(int value);
    virtual void pushFloat(float value);
    // As a Lua float: scripts see 3 as 3.0.
    virtual void pushLong(long value);
    virtual void pushBoolean(bool value);
    // nil for a null pointer.
    virtual void pushString(const char* value);
    virtual void pushString(const char* value, int length);
    virtual void pushNil();
    // The object's one proxy, under the script type registered for its class,
    // else `typeName`.
    virtual void pushObject(Ref* object, const char* typeName);
    virtual void pushLuaValue(const LuaValue& value);
    virtual void pushLuaValueDict(const LuaValueDict& dict);
    virtual void pushLuaValueArray(const LuaValueArray& array);
    // False (and nothing pushed) when the id names no function.
    virtual bool pushFunctionByHandler(int handler);
    // Calls the function below the top numArgs values.
    virtual int executeFunction(int numArgs);
    // Runs the C function `body` with the top numArgs values as its arguments
    // in the same protected call, its one result read as executeFunction's.
    // For engine code that reads script state (a global, a field of a
    // script's table): a metamethod of that state may raise, and its error
    // then goes where a script function's would, never to Lua's panic handler.
    int executeInProtectedCall(lua_CFunction body, int numArgs);
    // Calls the function of `handler` with the numArgs values on top; the
    // arguments are used up and the stack is back at the height below them.
    // Handlers run from inside bound calls (an animation's listeners during a
    // script's setAnimation): emptying the stack would take the calling
    // function's receiver and arguments with it.
    virtual int executeFunctionByHandler(int handler, int numArgs);
    // The results, last first, as engine objects (booleans, numbers and texts
    // boxed); 1 on success, 0 on error or when the id names no function.
    virtual int executeFunctionReturnArray(int handler, int numArgs, int numResults, __Array& resultArray);
    // The reader takes the numResults results off the stack. 1 on success, 0
    // on error or when the id names no function.
    virtual int executeFunction(int handler, int numArgs, int numResults,
                                const std::function<void(lua_State*, int)>& func);
    // Inside a script call: raises "ASSERT FAILED ON LUA EXECUTE: ..." into it
    // (does not return). Outside: false.
    virtual bool handleAssert(const char* msg);

    // Packaged reading is on once both are given; the stack keeps copies.
    // Never logged.
    virtual void setXXTEAKeyAndSign(const char* key, int keyLen, const char* sign, int signLen);
    virtual void cleanupXXTEAKeyAndSign();

    // Loads bytes as one chunk into `L` (a coroutine of this stack's state is
    // fine): deciphers a packaged chunk, drops a UTF-8 byte-order mark. Plain
    // bytes load as source text only; precompiled chunks are accepted only
    // inside packaged files. Returns the Lua status with the function or the
    // message pushed; failures are logged with the chunk name.
    int luaLoadBuffer(lua_State* L, const char* chunk, int chunkSize, const char* chunkName);
    // Every script of a (possibly packaged) ZIP archive into package.preload.
    bool loadChunksFromZIP(const char* zipFilePath);

    bool isPackagedReadingOn() const { return _xxteaEnabled; }

protected:
    LuaStack() = default;
    bool init();
    bool initWithLuaState(lua_State* L);

private:
    int callProtected(int numArgs, int numResults, int& messageHandler);

    lua_State* _state = nullptr;
    int _callFromLua = 0;
    bool _xxteaEnabled = false;
    std::vector<unsigned char> _xxteaKey;
    std::vector<unsigned char> _xxteaSign;

    friend int luaLoadChunksFromZIP(lua_State* L);
};

// Registry field holding the LuaStack* of a state made by LuaStack::create.
inline constexpr const char* kStackRegistryKey = "stage2d.LuaStack";
// The stack that owns L's main state, or null.
LuaStack* stackOfState(lua_State* L);

// The loader require uses to find module files through the file layer
// (placed by LuaStack::init). Precompiled names (.luac) are tried first.
int packagedScriptLoader(lua_State* L);

// Strips ".luac" (from its last occurrence on) or a trailing ".lua".
std::string stripScriptExtension(const std::string& name);

}  // namespace stage2d
