#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "foundation/base/Ref.h"

typedef void CURL;
struct curl_httppost;

namespace stage2d {
class Scheduler;
}

namespace stage2d::runtime {

class HTTPRequest;

// Told the outcome on the main thread; a cancelled request tells nothing.
class HTTPRequestListener {
public:
    virtual ~HTTPRequestListener() = default;
    virtual void onRequestFinished(HTTPRequest* request) = 0;
    virtual void onRequestFailed(HTTPRequest* request) = 0;
};

// One HTTP request on libcurl's easy interface: configured on the main
// thread, transferred on a thread of its own, its outcome (body, headers,
// cookies, status) reported on the main thread by a per-frame check. It keeps
// itself alive (one extra reference) until its transfer thread has ended.
//
// Threads: the transfer thread writes the response fields and then publishes
// them through the state (release); the main thread reads the state
// (acquire) before it reads them. Configure before start(), never after.
// Server certificates are checked as libcurl does by default.
class HTTPRequest : public Ref {
public:
    enum State : int { kIdle = 0, kCleared = 1, kInProgress = 2, kCompleted = 3, kCancelled = 4, kFailed = 5 };
    static constexpr int kMethodPost = 1;
    // The body buffer grows by this much.
    static constexpr std::size_t kBufferStep = 32768;

    // Autoreleased; `method` 1 is POST, anything else GET.
    static HTTPRequest* createWithUrl(HTTPRequestListener* listener, const std::string& url, int method = 0);
    HTTPRequest() = default;
    ~HTTPRequest() override;

    // The handle: URL, user agent "libcurl", time-outs of 10 s, no signals, and
    // for POST an empty body.
    bool initWithUrl(const std::string& url, int method);
    bool initWithListener(HTTPRequestListener* listener, const std::string& url, int method);

    void setRequestUrl(const std::string& url);
    std::string getRequestUrl() const { return _url; }
    void addRequestHeader(const std::string& header) { _headers.push_back(header); }
    // A null value posts the key with an empty value.
    void addPostValue(const std::string& key, const char* value);
    void setPostData(const std::string& data);
    void addFormFile(const std::string& name, const std::string& path, const std::string& contentType);
    void addFormContents(const std::string& name, const std::string& value);
    void setCookieString(const char* cookie);
    std::string getCookieString() const { return _responseCookies; }
    // 1 gzip, 2 deflate, anything else identity.
    void setAcceptEncoding(int kind);
    // Both the connection and the total time-out.
    void setTimeout(int seconds);
    // The scheduler of the per-frame check (the director's by default).
    void setScheduler(Scheduler* scheduler) { _scheduler = scheduler; }

    bool start();
    // Forgets the listener; an idle or running request becomes cancelled (a
    // running transfer is aborted and ends as failed).
    void cancel();

    int getState() const { return _state.load(std::memory_order_acquire); }
    int getResponseStatusCode() const { return _responseCode; }
    const std::vector<std::string>& getResponseHeaders() const { return _responseHeaders; }
    std::string getResponseHeadersString() const;
    // The body up to its first zero byte; "" without a body.
    std::string getResponseString() const;
    // A copy of the body from malloc (the caller frees it); null without a
    // body or when the copy cannot be allocated.
    void* getResponseData() const;
    std::size_t getResponseDataLength() const { return _responseDataLength; }
    // Writes the body to `path`; the number of bytes written, 0 when the file
    // could not be written.
    std::size_t saveResponseData(const std::string& path) const;
    int getErrorCode() const { return _errorCode; }
    std::string getErrorMessage() const { return _errorMessage; }
    HTTPRequestListener* getListener() const { return _listener; }

    // The per-frame check (main thread).
    void update(float dt);

    // The URL-encoded body of the post values, in ascending key order, each
    // pair followed by "&".
    static std::string encodePostFields(const std::map<std::string, std::string>& fields);

private:
    void runTransfer();
    void checkTransferEnded(float dt);
    void cleanup();
    static std::size_t onWriteData(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onWriteHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, double downloadTotal, double downloaded, double uploadTotal, double uploaded);

    std::string _url;
    HTTPRequestListener* _listener = nullptr;
    std::atomic<int> _transferState{0};
    CURL* _curl = nullptr;
    curl_httppost* _formPost = nullptr;
    curl_httppost* _lastPost = nullptr;
    std::atomic<int> _state{kIdle};
    int _errorCode = 0;
    std::string _errorMessage;
    std::map<std::string, std::string> _postFields;
    std::vector<std::string> _headers;
    int _responseCode = 0;
    std::vector<std::string> _responseHeaders;
    char* _responseBuffer = nullptr;
    std::size_t _responseBufferLength = 0;
    std::size_t _responseDataLength = 0;
    std::string _responseCookies;
    double _dltotal = 0;
    double _dlnow = 0;
    double _ultotal = 0;
    double _ulnow = 0;
    Scheduler* _scheduler = nullptr;
};

}  // namespace stage2d::runtime
