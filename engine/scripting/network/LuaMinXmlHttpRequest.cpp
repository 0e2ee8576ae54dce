#include "scripting/network/LuaMinXmlHttpRequest.h"

#include "foundation/base/Log.h"
#include "network/HttpClient.h"
#include "scripting/lua/tolua/tolua_fix.h"

#include <lua.hpp>

namespace stage2d {

namespace {

int s_pendingRequests = 0;

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

network::HttpRequest::Type typeOf(const std::string& method) {
    if (method == "post" || method == "POST") return network::HttpRequest::Type::POST;
    if (method == "get" || method == "GET") return network::HttpRequest::Type::GET;
    if (method == "put" || method == "PUT") return network::HttpRequest::Type::PUT;
    if (method == "delete" || method == "DELETE") return network::HttpRequest::Type::DELETE;
    return network::HttpRequest::Type::UNKNOWN;
}

}  // namespace

int LuaMinXmlHttpRequest::pendingRequests() { return s_pendingRequests; }

LuaMinXmlHttpRequest::LuaMinXmlHttpRequest(lua_State* L, std::shared_ptr<bool> stateAlive)
    : _state(L), _stateAlive(std::move(stateAlive)) {}

LuaMinXmlHttpRequest::~LuaMinXmlHttpRequest() {
    setScriptHandler(0);
    if (_httpRequest != nullptr) {
        _httpRequest->release();
    }
}

void LuaMinXmlHttpRequest::setScriptHandler(int functionId) {
    if (_handler != 0 && *_stateAlive) {
        toluafix_remove_function_by_refid(_state, _handler);
    }
    _handler = functionId;
}

void LuaMinXmlHttpRequest::open(const std::string& method, const std::string& url, bool async) {
    _url = url;
    _method = method;
    _readyState = OPENED;
    _isAsync = async;
    if (url.size() > 5 && url.compare(url.size() - 5, 5, ".json") == 0) {
        _responseType = JSON;
    }
    _status = 0;
    _isAborted = false;
    _errorFlag = false;
    _statusText.clear();
    _requestHeaders.clear();
    _responseHeaders.clear();
    _responseData.clear();
}

bool LuaMinXmlHttpRequest::setRequestHeader(const std::string& name, const std::string& value) {
    if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos) {
        return false;
    }
    const auto found = _requestHeaders.find(name);
    if (found == _requestHeaders.end()) {
        _requestHeaders.emplace(name, value);
    } else {
        found->second += "," + value;
    }
    return true;
}

void LuaMinXmlHttpRequest::send(const std::string* data) {
    _errorFlag = false;
    // A fresh record per exchange: an aborted transfer's cancellation, or an
    // earlier body, never reaches this one.
    auto* request = new network::HttpRequest();
    request->setRequestType(typeOf(_method));
    request->setUrl(_url);
    if (data != nullptr && !data->empty() &&
        (_method == "post" || _method == "POST" || _method == "put" || _method == "PUT")) {
        request->setRequestData(data->data(), data->size());
    }
    std::vector<std::string> headers;
    for (const auto& [name, value] : _requestHeaders) {
        headers.push_back(name + ": " + value);
    }
    request->setHeaders(headers);
    request->setResponseCallback(
        [this](network::HttpClient* client, network::HttpResponse* response) { onResponse(client, response); });
    if (_httpRequest != nullptr) {
        _httpRequest->release();
    }
    _httpRequest = request;
    retain();
    ++s_pendingRequests;
    network::HttpClient::getInstance()->sendImmediate(request);
}

void LuaMinXmlHttpRequest::abort() {
    _isAborted = true;
    _readyState = UNSENT;
    if (_httpRequest != nullptr) {
        _httpRequest->cancel();
    }
}

void LuaMinXmlHttpRequest::onResponse(network::HttpClient*, network::HttpResponse* response) {
    --s_pendingRequests;
    // An aborted exchange, or one that a later send replaced, is not reported.
    if (_isAborted || response->getHttpRequest() != _httpRequest) {
        release();
        return;
    }
    if (!response->isSucceed()) {
        _errorFlag = true;
        _status = 0;
        _statusText.clear();
        callHandler();
        release();
        return;
    }
    const std::vector<char>& headerBytes = *response->getResponseHeader();
    const std::string header(headerBytes.begin(), headerBytes.end());
    size_t start = 0;
    while (start <= header.size()) {
        auto end = header.find('\n', start);
        if (end == std::string::npos) {
            end = header.size();
        }
        const std::string line = header.substr(start, end - start);
        start = end + 1;
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            _responseHeaders[line.substr(0, colon)] = line.substr(colon + 1);
        } else if (line.rfind("HTTP", 0) == 0) {
            // "HTTP/1.1 404 Not Found" gives "404 Not Found".
            const auto blank = line.find(' ');
            _statusText = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        }
    }
    // Every answer of the server completes the exchange with its own status.
    _status = static_cast<int>(response->getResponseCode());
    _readyState = DONE;
    _responseData = *response->getResponseData();
    callHandler();
    release();
}

void LuaMinXmlHttpRequest::callHandler() {
    if (_handler == 0 || !*_stateAlive) {
        return;
    }
    lua_State* L = _state;
    const int top = lua_gettop(L);
    toluafix_get_function_by_refid(L, _handler);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return;
    }
    lua_pushstring(L, "");
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        log("[LUA ERROR] %s", message != nullptr ? message : "(error object is not a string)");
    }
    lua_settop(L, top);
}

std::string LuaMinXmlHttpRequest::getAllResponseHeaders() const {
    std::string text;
    for (const auto& [name, value] : _responseHeaders) {
        text += name + ": " + value + "\n";
    }
    return text;
}

std::string LuaMinXmlHttpRequest::getResponseHeader(const std::string& name) const {
    const auto found = _responseHeaders.find(name);
    return found == _responseHeaders.end() ? std::string() : found->second;
}

}  // namespace stage2d
