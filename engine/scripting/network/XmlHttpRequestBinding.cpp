// The script class "cc.XMLHttpRequest". Script errors are raised only once
// the C++ temporaries of a function are gone (Lua long-jumps over C++ frames).
#include "foundation/base/NumberConversions.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "scripting/network/LuaMinXmlHttpRequest.h"
#include "scripting/network/ScriptNetworkModule.h"
#include "scripting/network/SocketModules.h"

#include <lua.hpp>

#include <cstdint>
#include <new>

namespace {

using stage2d::LuaMinXmlHttpRequest;

const char* const kType = "cc.XMLHttpRequest";
LuaMinXmlHttpRequest* self(lua_State* L, const char* function) {
    tolua_Error error{};
    if (!tolua_isusertype(L, 1, kType, 0, &error)) {
        luaL_error(L, "invalid 'cobj' in function '%s'", function);
    }
    auto* object = static_cast<LuaMinXmlHttpRequest*>(tolua_tousertype(L, 1, nullptr));
    if (object == nullptr) {
        // The collector took the object, and a finalizer handed its proxy back.
        if (lua_type(L, 1) == LUA_TUSERDATA) {
            luaL_error(L, "invalid 'self' in function '%s': the object no longer exists", function);
        }
        luaL_error(L, "invalid 'cobj' in function '%s'", function);
    }
    return object;
}

int argumentCount(lua_State* L) { return lua_gettop(L) - 1; }

int wrongCount(lua_State* L, const char* name, int count, int expected) {
    return luaL_error(L, "'%s' function of XMLHttpRequest wrong number of arguments: %d, was expecting %d\n", name,
                      count, expected);
}

// The handler registry keeps, for each request's handler, this function with
// upvalue 1 a table {[proxy] = handler} with weak keys: the registry's
// reference reaches neither the proxy nor (through it) the handler, so a
// handler that refers to its own request, as most do, does not keep it for
// ever. Calls the handler with its own arguments.
int callRequestHandler(lua_State* L) {
    const int argc = lua_gettop(L);
    lua_pushnil(L);
    if (lua_next(L, lua_upvalueindex(1)) == 0) return 0; /* args proxy handler */
    lua_remove(L, -2);                                   /* args handler */
    lua_insert(L, 1);                                    /* handler args */
    lua_call(L, argc, LUA_MULTRET);
    return lua_gettop(L);
}

// The handler at `index` for the proxy at index 1, as the registry keeps it.
int referenceHandler(lua_State* L, int index) {
    lua_createtable(L, 0, 1); /* kept */
    lua_createtable(L, 0, 1); /* kept mt */
    lua_pushliteral(L, "k");  /* kept mt "k" */
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, index);
    lua_rawset(L, -3);                          /* kept */
    lua_pushcclosure(L, callRequestHandler, 1); /* call */
    const int id = toluafix_ref_function(L, -1, 0);
    lua_pop(L, 1);
    return id;
}

// While an exchange runs its proxy, and with it the handler, stays: a
// function holding the proxy, released by the exchange's end.
int referenceProxyForExchange(lua_State* L) {
    lua_pushvalue(L, 1);
    lua_pushcclosure(
        L, [](lua_State*) { return 0; }, 1);
    const int id = toluafix_ref_function(L, -1, 0);
    lua_pop(L, 1);
    return id;
}

int collect(lua_State* L) {
    if (auto* object = static_cast<LuaMinXmlHttpRequest*>(tolua_tousertype(L, 1, nullptr))) {
        object->release();
    }
    return 0;
}

// @script cc.XMLHttpRequest:new
//   cc.XMLHttpRequest:new() -> cc.XMLHttpRequest
//   kinds LuaMinXmlHttpRequest::ResponseType
//     STRING: response is the body as a string (the default)
//     ARRAY_BUFFER: response is a table of the body's bytes (integers 0 to 255 from index 1), once done
//     BLOB: as STRING
//     DOCUMENT: as STRING
//     JSON: response is the body's text once done, not a table: decode it with require("cjson")
//   An HTTP request: open, registerScriptHandler, send; then read its fields. responseType is one of the
//   numbers above, never a name: a string is read as a number, so "json" or "arraybuffer" means 0.
//   open with a URL that ends in ".json" sets it to 4.
//   response, by responseType; for 1 and 4 it is nil until the exchange is done, and after a failure.
//   responseText is always the body as a string; readyState is 0 unsent, 1 opened, 4 done; status is
//   the HTTP code (0 when the exchange failed); statusText is the status line after
//   the protocol: the code and its text ("200 OK").
//   timeout is in milliseconds for the whole exchange (0, the default, sets no limit of its own);
//   withCredentials is a boolean. responseType and timeout read back as floats (4.0).
int constructor(lua_State* L) {
    const int argc = argumentCount(L);
    if (argc != 0) {
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", "XMLHttpRequest", argc, 0);
    }
    auto* object = new (std::nothrow) LuaMinXmlHttpRequest();
    if (object == nullptr) {
        return luaL_error(L, "not enough memory");
    }
    tolua_pushusertype(L, object, kType);
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

// @script cc.XMLHttpRequest:open
//   obj:open(method: string, url: string)
//   obj:open(method: string, url: string, async: boolean)
//   The method ("GET", "POST", ...) and the URL of the next send.
int open(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "open");
    const int argc = argumentCount(L);
    if (argc < 2) {
        return wrongCount(L, "open", argc, 2);
    }
    size_t methodLength = 0;
    size_t urlLength = 0;
    const char* method = lua_tolstring(L, 2, &methodLength);
    const char* url = lua_tolstring(L, 3, &urlLength);
    const bool async = argc < 3 || lua_toboolean(L, 4);
    object->open(std::string(method != nullptr ? method : "", methodLength),
                 std::string(url != nullptr ? url : "", urlLength), async);
    return 0;
}

// @script cc.XMLHttpRequest:send
//   obj:send()
//   obj:send(body: string)
//   Starts the exchange; the handler of registerScriptHandler runs when it is done.
int send(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "send");
    size_t length = 0;
    const char* data = argumentCount(L) == 1 ? lua_tolstring(L, 2, &length) : nullptr;
    const int keepAlive = referenceProxyForExchange(L);
    if (data != nullptr) {
        const std::string body(data, length);
        object->send(&body, keepAlive);
    } else {
        object->send(nullptr, keepAlive);
    }
    return 0;
}

// @script cc.XMLHttpRequest:abort
//   obj:abort()
//   Drops the exchange under way: its handler does not run.
int abort(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "abort");
    if (argumentCount(L) == 0) {
        object->abort();
    }
    return 0;
}

// @script cc.XMLHttpRequest:setRequestHeader
//   obj:setRequestHeader(name: string, value: string)
//   A name or value with a line break raises an error.
int setRequestHeader(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "setRequestHeader");
    const int argc = argumentCount(L);
    if (argc != 2) {
        return wrongCount(L, "setRequestHeader", argc, 2);
    }
    size_t nameLength = 0;
    size_t valueLength = 0;
    const char* name = lua_tolstring(L, 2, &nameLength);
    const char* value = lua_tolstring(L, 3, &valueLength);
    const bool stored = name != nullptr && value != nullptr &&
                        object->setRequestHeader(std::string(name, nameLength), std::string(value, valueLength));
    if (!stored) {
        return luaL_error(L,
                          "'setRequestHeader' function of XMLHttpRequest refuses a header name or value with a "
                          "line break");
    }
    return 0;
}

// @script cc.XMLHttpRequest:getAllResponseHeaders
//   obj:getAllResponseHeaders() -> string
//   "name: value" lines.
int getAllResponseHeaders(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "getAllResponseHeaders");
    const int argc = argumentCount(L);
    if (argc != 0) {
        return wrongCount(L, "getAllResponseHeaders", argc, 0);
    }
    const std::string text = object->getAllResponseHeaders();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// @script cc.XMLHttpRequest:getResponseHeader
//   obj:getResponseHeader(name: string) -> string
//   "" when the response has no such header.
int getResponseHeader(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "getResponseHeader");
    const int argc = argumentCount(L);
    if (argc != 1) {
        return wrongCount(L, "getResponseHeader", argc, 1);
    }
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    const std::string value = object->getResponseHeader(std::string(name != nullptr ? name : "", length));
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

// @script cc.XMLHttpRequest:registerScriptHandler
//   obj:registerScriptHandler(handler: function)
//   calls handler("")
//   Called on the main thread when the exchange is done (readyState 4, status the HTTP code) or failed
//   (status 0). Read the request's fields in it. The handler may refer to its request: a request
//   goes once nothing else refers to it and no exchange of it runs.
int registerScriptHandler(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "registerScriptHandler");
    const int argc = argumentCount(L);
    if (argc != 1) {
        return wrongCount(L, "registerScriptHandler", argc, 1);
    }
    object->setScriptHandler(lua_isfunction(L, 2) ? referenceHandler(L, 2) : 0);
    return 0;
}

// @script cc.XMLHttpRequest:unregisterScriptHandler
//   obj:unregisterScriptHandler()
int unregisterScriptHandler(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "unregisterScriptHandler");
    const int argc = argumentCount(L);
    if (argc != 0) {
        return wrongCount(L, "unregisterScriptHandler", argc, 0);
    }
    object->setScriptHandler(0);
    return 0;
}

// --- properties -------------------------------------------------------------

int getResponseType(lua_State* L) {
    lua_pushnumber(L, self(L, "getResponseType")->getResponseType());
    return 1;
}
int setResponseType(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "setResponseType");
    if (argumentCount(L) != 1) return wrongCount(L, "setResponseType", argumentCount(L), 1);
    object->setResponseType(stage2d::truncateToInt32(lua_tonumber(L, 2)));
    return 0;
}
int getWithCredentials(lua_State* L) {
    lua_pushboolean(L, self(L, "getWithCredentials")->getWithCredentials());
    return 1;
}
int setWithCredentials(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "setWithCredentials");
    if (argumentCount(L) != 1) return wrongCount(L, "setWithCredentials", argumentCount(L), 1);
    object->setWithCredentials(lua_toboolean(L, 2) != 0);
    return 0;
}
int getTimeout(lua_State* L) {
    lua_pushnumber(L, self(L, "getTimeout")->getTimeout());
    return 1;
}
int setTimeout(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "setTimeout");
    if (argumentCount(L) != 1) return wrongCount(L, "setTimeout", argumentCount(L), 1);
    object->setTimeout(stage2d::lowBits<uint32_t>(stage2d::truncateToInt64(lua_tonumber(L, 2))));
    return 0;
}
int getReadyState(lua_State* L) {
    lua_pushinteger(L, self(L, "getReadyState")->getReadyState());
    return 1;
}
int getStatus(lua_State* L) {
    lua_pushinteger(L, self(L, "getStatus")->getStatus());
    return 1;
}
int getStatusText(lua_State* L) {
    const std::string& text = self(L, "getStatusText")->getStatusText();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
int getResponseText(lua_State* L) {
    const auto& data = self(L, "getResponseText")->getResponseData();
    lua_pushlstring(L, data.data(), data.size());
    return 1;
}
int getResponse(lua_State* L) {
    LuaMinXmlHttpRequest* object = self(L, "getResponse");
    const auto& data = object->getResponseData();
    const bool complete = object->getReadyState() == LuaMinXmlHttpRequest::DONE && !object->getErrorFlag();
    switch (object->getResponseType()) {
        case LuaMinXmlHttpRequest::ARRAY_BUFFER:
            if (!complete) return 0;
            lua_createtable(L, static_cast<int>(data.size()), 0);
            for (size_t i = 0; i < data.size(); ++i) {
                lua_pushinteger(L, static_cast<unsigned char>(data[i]));
                lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
            }
            return 1;
        case LuaMinXmlHttpRequest::JSON:
            if (!complete) return 0;
            lua_pushlstring(L, data.data(), data.size());
            return 1;
        default:
            lua_pushlstring(L, data.data(), data.size());
            return 1;
    }
}

}  // namespace

int register_xmlhttprequest_class(lua_State* L) {
    tolua_usertype(L, "cc.Ref");
    tolua_usertype(L, kType);
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    tolua_cclass(L, "XMLHttpRequest", kType, "cc.Ref", collect);
    tolua_beginmodule(L, "XMLHttpRequest");
    tolua_variable(L, "responseType", getResponseType, setResponseType);
    tolua_variable(L, "withCredentials", getWithCredentials, setWithCredentials);
    tolua_variable(L, "timeout", getTimeout, setTimeout);
    tolua_variable(L, "readyState", getReadyState, nullptr);
    tolua_variable(L, "status", getStatus, nullptr);
    tolua_variable(L, "statusText", getStatusText, nullptr);
    tolua_variable(L, "responseText", getResponseText, nullptr);
    tolua_variable(L, "response", getResponse, nullptr);
    tolua_function(L, "new", constructor);
    tolua_function(L, "open", open);
    tolua_function(L, "send", send);
    tolua_function(L, "abort", abort);
    tolua_function(L, "setRequestHeader", setRequestHeader);
    tolua_function(L, "getAllResponseHeaders", getAllResponseHeaders);
    tolua_function(L, "getResponseHeader", getResponseHeader);
    tolua_function(L, "registerScriptHandler", registerScriptHandler);
    tolua_function(L, "unregisterScriptHandler", unregisterScriptHandler);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}

int register_script_network_module(lua_State* L) {
    const int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        open_socket_modules(L);
        register_xmlhttprequest_class(L);
    }
    lua_settop(L, top);
    return 1;
}

namespace stage2d {
int pendingScriptHttpRequests() { return LuaMinXmlHttpRequest::pendingRequests(); }
}  // namespace stage2d
