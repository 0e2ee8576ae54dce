#pragma once

#include "foundation/base/Ref.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stage2d {

namespace network {
class HttpClient;
class HttpRequest;
class HttpResponse;
}  // namespace network

// The object behind the script class "cc.XMLHttpRequest": a small request
// object in the browser's manner, carried by the engine's HTTP client. Every
// "send" makes a fresh request record, so nothing of one exchange (headers,
// body, a cancelled transfer) reaches the next; "open" starts a new exchange
// and forgets the previous one's request headers and response, and stops the
// previous one if it is still under way (its answer is never reported).
//
// The ready-state handler lives in the handler registry under
// XMLHTTPREQUEST_READY_STATE_CHANGE for this object and is delivered by the
// installed script engine. A response larger than the process-wide cap, or
// an exchange that outlasts the object's timeout, fails like a lost
// connection: error flag set, status 0, the handler called.
//
// Main thread only. "send" holds a reference until the completion has run.
class LuaMinXmlHttpRequest : public Ref {
public:
    // What the script field "response" gives; scripts set the number.
    enum ResponseType : int {
        STRING = 0,        // the body as a string
        ARRAY_BUFFER = 1,  // a table of the body's bytes, once the exchange is done
        BLOB = 2,          // as STRING
        DOCUMENT = 3,      // as STRING
        JSON = 4,          // the body's text, once the exchange is done (no decoding)
    };
    enum ReadyState : int { UNSENT = 0, OPENED = 1, DONE = 4 };

    // The response body accepted at most by every request object, in bytes.
    static constexpr size_t kDefaultMaxResponseSize = 64u * 1024u * 1024u;
    static void setMaxResponseSize(size_t bytes);
    static size_t getMaxResponseSize();

    LuaMinXmlHttpRequest() = default;
    ~LuaMinXmlHttpRequest() override;

    void open(const std::string& method, const std::string& url, bool async);
    // False (nothing stored) when the name or value holds CR or LF, or the
    // name is empty.
    bool setRequestHeader(const std::string& name, const std::string& value);
    // `data` is sent only for POST and PUT and when it is not empty.
    // `keepAlive`, when not 0, is a script function id released when the
    // exchange ends (answered, or dropped undelivered): what it holds lives
    // as long as the exchange.
    void send(const std::string* data, int keepAlive = 0);
    // Stops the transfer; the completion then does nothing.
    void abort();

    std::string getAllResponseHeaders() const;
    std::string getResponseHeader(const std::string& name) const;

    int getReadyState() const { return _readyState; }
    int getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    const std::vector<char>& getResponseData() const { return _responseData; }
    bool getErrorFlag() const { return _errorFlag; }
    int getResponseType() const { return _responseType; }
    void setResponseType(int type) { _responseType = type; }
    bool getWithCredentials() const { return _withCredentials; }
    void setWithCredentials(bool value) { _withCredentials = value; }
    // Milliseconds the whole exchange may take from "send"; 0 sets no limit
    // beyond the client's own.
    uint32_t getTimeout() const { return _timeout; }
    void setTimeout(uint32_t timeout) { _timeout = timeout; }

    // Registers the ready-state handler (a script function id) for this
    // object, replacing and releasing an earlier one; 0 only removes it.
    void setScriptHandler(int functionId);
    int getScriptHandler() const;

    // Requests sent and not yet completed (answered, or dropped undelivered
    // when the game ended first), across all objects; the script runner
    // waits for them before it ends.
    static int pendingRequests();

private:
    void onResponse(network::HttpClient* client, network::HttpResponse* response);
    void callHandler();

    std::string _url;
    std::string _method;
    std::vector<char> _responseData;
    int _readyState = UNSENT;
    int _status = 0;
    std::string _statusText;
    int _responseType = STRING;
    uint32_t _timeout = 0;
    bool _isAsync = false;
    network::HttpRequest* _httpRequest = nullptr;
    bool _withCredentials = true;
    std::map<std::string, std::string> _responseHeaders;
    std::map<std::string, std::string> _requestHeaders;
    bool _errorFlag = false;
    bool _isAborted = false;
};

}  // namespace stage2d
