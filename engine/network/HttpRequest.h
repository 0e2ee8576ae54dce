#pragma once

#include "foundation/base/Ref.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stage2d::network {

class HttpClient;
class HttpResponse;

using SEL_HttpResponse = void (Ref::*)(HttpClient*, HttpResponse*);
#define httpresponse_selector(_SELECTOR) (::stage2d::network::SEL_HttpResponse)(&_SELECTOR)

// One HTTP request and whom to call when it completes. The client holds a
// reference from the moment it accepts the request until the callback has
// returned, so the producer may drop its own reference at once.
//
// Main thread only for everything that changes the request; the client's
// worker threads only read it while they perform it.
class HttpRequest : public Ref {
public:
    enum class Type : int32_t { GET = 0, POST = 1, PUT = 2, DELETE = 3, UNKNOWN = 4 };
    using ResponseCallback = std::function<void(HttpClient*, HttpResponse*)>;

    HttpRequest() = default;
    // Releases the target.
    ~HttpRequest() override;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }
    void setUrl(const std::string& url) { _url = url; }
    const char* getUrl() const { return _url.c_str(); }
    // The body; the client sends it only for POST and PUT.
    void setRequestData(const char* buffer, size_t length) { _requestData.assign(buffer, buffer + length); }
    char* getRequestData() { return _requestData.empty() ? nullptr : _requestData.data(); }
    const std::vector<char>& getRequestDataVector() const { return _requestData; }
    ssize_t getRequestDataSize() const { return static_cast<ssize_t>(_requestData.size()); }
    void setTag(const std::string& tag) { _tag = tag; }
    const char* getTag() const { return _tag.c_str(); }
    // Never read by the client.
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }
    // "Name: value" lines; see splitHeaderLine.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    // Retains the target (released by the destructor or a later call).
    void setResponseCallback(Ref* target, SEL_HttpResponse selector);
    // When set, used instead of the target and selector.
    void setResponseCallback(const ResponseCallback& callback) { _callback = callback; }
    Ref* getTarget() const { return _target; }
    SEL_HttpResponse getSelector() const { return _selector; }
    const ResponseCallback& getCallback() const { return _callback; }

    // At most this many body bytes are taken (0: no cap); a larger response
    // ends the transfer and the request fails. Counted after decompression.
    void setMaxResponseSize(size_t bytes) { _maxResponseSize = bytes; }
    size_t getMaxResponseSize() const { return _maxResponseSize; }
    // The whole exchange must end within this time or the request fails
    // (0: only the client's connect and silence limits apply).
    void setTimeoutMilliseconds(uint32_t milliseconds) { _timeoutMilliseconds = milliseconds; }
    uint32_t getTimeoutMilliseconds() const { return _timeoutMilliseconds; }

    // Any thread: asks the client to stop the transfer; the response then
    // reports a failure. A request cancelled before it starts never connects.
    void cancel() { _cancelled = true; }
    const std::atomic<bool>& cancelFlag() const { return _cancelled; }

    // Calls the callback, or the selector on the target when only they are set.
    void deliver(HttpClient* client, HttpResponse* response);
    // The client's notice that the response will never be delivered (the
    // game ended, or the client went, first): the callback and the target are
    // let go, and with them whatever they hold (a script request holds
    // itself for its exchange through its callback). Main thread.
    void dropUndelivered();

private:
    Type _requestType = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    Ref* _target = nullptr;
    SEL_HttpResponse _selector = nullptr;
    ResponseCallback _callback;
    void* _userData = nullptr;
    std::vector<std::string> _headers;
    size_t _maxResponseSize = 0;
    uint32_t _timeoutMilliseconds = 0;
    std::atomic<bool> _cancelled{false};
};

// A header entry splits at its first colon: the name before it, the value
// after it (a leading blank kept). An entry without a colon names a header by
// the whole entry and gives it the whole entry as value.
std::pair<std::string, std::string> splitHeaderLine(const std::string& entry);

}  // namespace stage2d::network
