#pragma once

#include "foundation/base/Ref.h"
#include "network/HttpRequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stage2d::network {

// The outcome of one request. Filled on a worker thread, final before the
// request's callback runs on the main thread; the client releases it after
// the callback, so a callback that keeps it retains it.
class HttpResponse : public Ref {
public:
    // Retains the request when it is not null.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }
    // True when the server answered, whatever its status code.
    bool isSucceed() const { return _succeed; }
    std::vector<char>* getResponseData() { return &_responseData; }
    // "HTTP/1.1 <code> <text>" then "Name: value" lines, joined by line feeds.
    std::vector<char>* getResponseHeader() { return &_responseHeader; }
    // The status code, or -1 when the transfer failed.
    int64_t getResponseCode() const { return _responseCode; }
    const char* getErrorBuffer() const { return _errorBuffer.c_str(); }
    const std::string& getResponseDataString() const { return _responseDataString; }

    void setSucceed(bool succeed) { _succeed = succeed; }
    void setResponseCode(int64_t code) { _responseCode = code; }
    void setErrorBuffer(const char* text) { _errorBuffer = text != nullptr ? text : ""; }

private:
    HttpRequest* _request;
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    int64_t _responseCode = -1;
    std::string _errorBuffer;
    std::string _responseDataString;
};

}  // namespace stage2d::network
