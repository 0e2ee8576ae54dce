#include "scripting/network/LuaMinXmlHttpRequest.h"

#include <memory>

#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEvent.h"
#include "network/HttpClient.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace stage2d {

namespace {

int s_pendingRequests = 0;
size_t s_maxResponseSize = LuaMinXmlHttpRequest::kDefaultMaxResponseSize;

constexpr ScriptHandlerType kReadyStateHandler = ScriptHandlerType::XMLHTTPREQUEST_READY_STATE_CHANGE;

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

network::HttpRequest::Type typeOf(const std::string& method) {
    if (method == "post" || method == "POST") return network::HttpRequest::Type::POST;
    if (method == "get" || method == "GET") return network::HttpRequest::Type::GET;
    if (method == "put" || method == "PUT") return network::HttpRequest::Type::PUT;
    if (method == "delete" || method == "DELETE") return network::HttpRequest::Type::DELETE;
    return network::HttpRequest::Type::UNKNOWN;
}

// The exchange's hold on its request, from the send until the answer has been
// handled, or until the client drops the answer undelivered (the game ended
// first) and lets go of the callback that carries this hold. Main thread.
class ExchangeHold {
public:
    ExchangeHold(LuaMinXmlHttpRequest* request, int keepAlive) : _request(request), _keepAlive(keepAlive) {
        _request->retain();
        ++s_pendingRequests;
    }
    ~ExchangeHold() { end(); }
    ExchangeHold(const ExchangeHold&) = delete;
    ExchangeHold& operator=(const ExchangeHold&) = delete;

    // The request while the exchange runs, null after.
    LuaMinXmlHttpRequest* request() const { return _request; }
    void end() {
        LuaMinXmlHttpRequest* request = _request;
        if (request == nullptr) return;
        _request = nullptr;
        --s_pendingRequests;
        if (_keepAlive != 0) {
            if (LuaEngine* engine = LuaEngine::existingInstance()) engine->removeScriptHandler(_keepAlive);
        }
        request->release();
    }

private:
    LuaMinXmlHttpRequest* _request;
    int _keepAlive;
};

}  // namespace

int LuaMinXmlHttpRequest::pendingRequests() { return s_pendingRequests; }

void LuaMinXmlHttpRequest::setMaxResponseSize(size_t bytes) { s_maxResponseSize = bytes; }

size_t LuaMinXmlHttpRequest::getMaxResponseSize() { return s_maxResponseSize; }

LuaMinXmlHttpRequest::~LuaMinXmlHttpRequest() {
    // An object pushed by pointer has no script id, so the engine does not
    // drop its handlers when it dies: it does so itself.
    if (ScriptHandlerMgr* registry = ScriptHandlerMgr::existingInstance()) {
        registry->removeObjectAllHandlers(this);
    }
    if (_httpRequest != nullptr) {
        _httpRequest->release();
    }
}

void LuaMinXmlHttpRequest::setScriptHandler(int functionId) {
    ScriptHandlerMgr* registry = ScriptHandlerMgr::getInstance();
    if (functionId == 0) {
        registry->removeObjectHandler(this, kReadyStateHandler);
    } else {
        registry->addObjectHandler(this, functionId, kReadyStateHandler);
    }
}

int LuaMinXmlHttpRequest::getScriptHandler() const {
    const ScriptHandlerMgr* registry = ScriptHandlerMgr::existingInstance();
    return registry != nullptr ? registry->getObjectHandler(const_cast<LuaMinXmlHttpRequest*>(this), kReadyStateHandler)
                               : 0;
}

void LuaMinXmlHttpRequest::open(const std::string& method, const std::string& url, bool async) {
    // A new exchange: the one under way (an aborted one too, whose flag is
    // cleared below) is stopped, and its answer, which belongs to the
    // previous URL, is never reported as this one's.
    if (_httpRequest != nullptr) {
        _httpRequest->cancel();
        _httpRequest->release();
        _httpRequest = nullptr;
    }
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

void LuaMinXmlHttpRequest::send(const std::string* data, int keepAlive) {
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
    request->setMaxResponseSize(s_maxResponseSize);
    request->setTimeoutMilliseconds(_timeout);
    request->setResponseCallback([hold = std::make_shared<ExchangeHold>(this, keepAlive)](
                                     network::HttpClient* client, network::HttpResponse* response) {
        if (LuaMinXmlHttpRequest* self = hold->request()) {
            self->onResponse(client, response);
            hold->end();
        }
    });
    // The exchange this one replaces is never reported: its transfer stops
    // rather than keep a thread, and the request's hold, until it ends.
    if (_httpRequest != nullptr) {
        _httpRequest->cancel();
        _httpRequest->release();
    }
    _httpRequest = request;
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
    // An aborted exchange, or one that a later send replaced, is not reported.
    if (_isAborted || response->getHttpRequest() != _httpRequest) {
        return;
    }
    if (!response->isSucceed()) {
        _errorFlag = true;
        _status = 0;
        _statusText.clear();
        callHandler();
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
}

void LuaMinXmlHttpRequest::callHandler() {
    const int handler = getScriptHandler();
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (handler == 0 || engine == nullptr) {
        return;
    }
    // A common event with the empty name and no source: the function gets "".
    NamedEventData data(handler, "", nullptr);
    ScriptEvent event(ScriptEventKind::COMMON, &data);
    engine->sendEvent(&event);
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
