// "LuaObjcBridge.callStaticMethod(className, methodName, args)": a class
// method of the platform class registry, called with the script's table as
// one dictionary. Always two results: true and the method's answer, or false
// and a code. Never raises.

#include <exception>
#include <memory>
#include <string>

#include "foundation/base/Log.h"
#include "scripting/lua/bridge/LuaBridge.h"
#include "scripting/lua/bridge/PlatformClassRegistry.h"

namespace stage2d {

namespace {

enum BridgeError : int {
    kInvalidParameters = -1,
    kClassNotFound = -2,
    kMethodNameInvalid = -3,
    kExceptionThrown = -4,
    kMethodNotFound = -5,
};

// The table at `index` as a dictionary: numbers as floats, booleans, texts,
// functions as their kept ids; other values left out.
BridgeDictionary readArguments(lua_State* L, int index) {
    BridgeDictionary arguments;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) { /* ... key value */
        const int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            // A copy of the key: converting a number key in place would
            // disturb the traversal.
            lua_pushvalue(L, -2);
            const std::string key = lua_tostring(L, -1);
            lua_pop(L, 1);
            switch (lua_type(L, -1)) {
                case LUA_TNUMBER:
                    arguments[key].value = static_cast<float>(lua_tonumber(L, -1));
                    break;
                case LUA_TBOOLEAN:
                    arguments[key].value = lua_toboolean(L, -1) != 0;
                    break;
                case LUA_TSTRING:
                    arguments[key].value = std::string(lua_tostring(L, -1));
                    break;
                case LUA_TFUNCTION:
                    arguments[key].value = LuaBridge::retainLuaFunction(L, -1, nullptr);
                    break;
                default:
                    break;
            }
        }
        lua_pop(L, 1); /* ... key */
    }
    return arguments;
}

void pushValue(lua_State* L, const BridgeValue& value) {
    struct Push {
        lua_State* L;
        void operator()(std::monostate) const { lua_pushnil(L); }
        void operator()(bool v) const { lua_pushboolean(L, v); }
        void operator()(int v) const { lua_pushinteger(L, v); }
        void operator()(float v) const { lua_pushnumber(L, v); }
        void operator()(const std::string& v) const { lua_pushlstring(L, v.data(), v.size()); }
        void operator()(const BridgeValue::Description& v) const { lua_pushlstring(L, v.text.data(), v.text.size()); }
        void operator()(const std::shared_ptr<BridgeDictionary>& v) const {
            lua_newtable(L);
            if (!v) return;
            for (const auto& [key, entry] : *v) {
                lua_pushlstring(L, key.data(), key.size());
                pushValue(L, entry);
                lua_rawset(L, -3);
            }
        }
    };
    std::visit(Push{L}, value.value);
}

int failWith(lua_State* L, int code) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, code);
    return 2;
}

// @script LuaObjcBridge.callStaticMethod
//   LuaObjcBridge.callStaticMethod(className: string, methodName: string) -> true, result | false, code
//   LuaObjcBridge.callStaticMethod(className: string, methodName: string, arguments: table)
//       -> true, result | false, code
//   Calls a native method registered with the bridge. Codes: -1 invalid parameters, -2 class not found,
//   -3 method name invalid, -4 exception thrown, -5 method not found.
int callStaticMethod(lua_State* L) {
    if (lua_gettop(L) != 3 || !lua_isstring(L, 1) || !lua_isstring(L, 2)) return failWith(L, kInvalidParameters);
    const std::string className = lua_tostring(L, 1);
    const std::string methodName = lua_tostring(L, 2);
    const PlatformClassRegistry& registry = PlatformClassRegistry::instance();
    if (!registry.hasClass(className)) return failWith(L, kClassNotFound);
    if (methodName.empty()) return failWith(L, kMethodNameInvalid);

    const bool hasArguments = lua_istable(L, 3);
    const PlatformClassRegistry::MethodWithArguments* withArguments = nullptr;
    const PlatformClassRegistry::MethodWithoutArguments* withoutArguments = nullptr;
    if (hasArguments)
        withArguments = registry.findWithArguments(className, methodName);
    else
        withoutArguments = registry.findWithoutArguments(className, methodName);
    if (withArguments == nullptr && withoutArguments == nullptr) return failWith(L, kMethodNotFound);

    BridgeValue result;
    bool thrown = false;
    {
        const BridgeDictionary arguments = hasArguments ? readArguments(L, 3) : BridgeDictionary{};
        try {
            result = withArguments != nullptr ? (*withArguments)(arguments) : (*withoutArguments)();
        } catch (const std::exception& exception) {
            log("EXCEPTION THROW: %s", exception.what());
            thrown = true;
        } catch (...) {
            log("EXCEPTION THROW: %s", "unknown exception");
            thrown = true;
        }
    }
    if (thrown) return failWith(L, kExceptionThrown);
    lua_pushboolean(L, 1);
    pushValue(L, result);
    return 2;
}

}  // namespace

void LuaObjcBridge::open(lua_State* L) {
    s_luaState = L;
    lua_newtable(L); /* bridge */
    lua_pushcfunction(L, callStaticMethod);
    lua_setfield(L, -2, "callStaticMethod");
    lua_setglobal(L, "LuaObjcBridge");
}

}  // namespace stage2d
