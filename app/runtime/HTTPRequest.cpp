/*
 * Gathers request options on a libcurl handle, runs the blocking transfer on a detached thread and
 * passes the outcome back through two atomics that scheduler callbacks poll. _state tells update()
 * how the request went, while _transferState tells checkTransferEnded() that the thread has
 * finished with the object. Both are needed because cancel() can change _state while the thread is
 * still running. start() takes a reference on the request and on the scheduler, and
 * checkTransferEnded() gives both back. The thread destroys the curl handle when it ends, so a
 * handle serves one transfer.
 */
#include "app/runtime/HTTPRequest.h"

// The multipart form calls the request offers are libcurl's older form API.
#define CURL_DISABLE_DEPRECATION 1
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "platform/AtomicFile.h"
#include "scene/director/Director.h"

namespace stage2d::runtime {

namespace {

constexpr const char* kCheckEndKey = "HTTPRequest.checkTransferEnded";

}  // namespace

HTTPRequest* HTTPRequest::createWithUrl(HTTPRequestListener* listener, const std::string& url, int method) {
    auto* request = new HTTPRequest();
    request->initWithListener(listener, url, method);
    request->autorelease();
    return request;
}

HTTPRequest::~HTTPRequest() { cleanup(); }

bool HTTPRequest::initWithListener(HTTPRequestListener* listener, const std::string& url, int method) {
    _listener = listener;
    return initWithUrl(url, method);
}

bool HTTPRequest::initWithUrl(const std::string& url, int method) {
    _curl = curl_easy_init();
    setRequestUrl(url);
    curl_easy_setopt(_curl, CURLOPT_USERAGENT, "libcurl");
    curl_easy_setopt(_curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(_curl, CURLOPT_TIMEOUT, 10L);
    // Keeps libcurl from using signals for its time-outs, which would not work reliably with the
    // transfer on a thread of its own.
    curl_easy_setopt(_curl, CURLOPT_NOSIGNAL, 1L);
    if (method == kMethodPost) {
        curl_easy_setopt(_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(_curl, CURLOPT_COPYPOSTFIELDS, "");
    }
    return true;
}

void HTTPRequest::setRequestUrl(const std::string& url) {
    _url = url;
    curl_easy_setopt(_curl, CURLOPT_URL, _url.c_str());
}

void HTTPRequest::addPostValue(const std::string& key, const char* value) {
    _postFields[key] = value != nullptr ? value : "";
}

// Replaces values added so far with addPostValue(). Values added afterwards win instead, because
// runTransfer() encodes them and sets the body again just before the transfer.
void HTTPRequest::setPostData(const std::string& data) {
    _postFields.clear();
    curl_easy_setopt(_curl, CURLOPT_POST, 1L);
    // The size has to be set before CURLOPT_COPYPOSTFIELDS: libcurl then copies exactly that many
    // bytes, zero bytes included, instead of stopping at the first one.
    curl_easy_setopt(_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(data.size()));
    curl_easy_setopt(_curl, CURLOPT_COPYPOSTFIELDS, data.c_str());
}

// The name, path and type are copied into the form list, but the file itself is read during the
// transfer, so it must still exist then. _formPost is the head of the list, _lastPost its tail for
// the next append.
void HTTPRequest::addFormFile(const std::string& name, const std::string& path, const std::string& contentType) {
    curl_formadd(&_formPost, &_lastPost, CURLFORM_COPYNAME, name.c_str(), CURLFORM_FILE, path.c_str(),
                 CURLFORM_CONTENTTYPE, contentType.c_str(), CURLFORM_END);
}

void HTTPRequest::addFormContents(const std::string& name, const std::string& value) {
    curl_formadd(&_formPost, &_lastPost, CURLFORM_COPYNAME, name.c_str(), CURLFORM_COPYCONTENTS, value.c_str(),
                 CURLFORM_CONTENTSLENGTH, static_cast<long>(value.size()), CURLFORM_END);
}

void HTTPRequest::setCookieString(const char* cookie) {
    curl_easy_setopt(_curl, CURLOPT_COOKIE, cookie != nullptr ? cookie : "");
}

void HTTPRequest::setAcceptEncoding(int kind) {
    curl_easy_setopt(_curl, CURLOPT_ACCEPT_ENCODING, kind == 1 ? "gzip" : (kind == 2 ? "deflate" : "identity"));
}

// Replaces the 10 s set by initWithUrl(). To libcurl, 0 means no limit on the whole transfer and
// its built-in default for connecting.
void HTTPRequest::setTimeout(int seconds) {
    curl_easy_setopt(_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(seconds));
    curl_easy_setopt(_curl, CURLOPT_TIMEOUT, static_cast<long>(seconds));
}

// The fields {"a": "1 2", "b": "x&y"} give "a=1%202&b=x%26y&". A key or value that cannot be
// escaped contributes nothing, but its "=" and "&" are still written.
std::string HTTPRequest::encodePostFields(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        char* escapedKey = curl_easy_escape(nullptr, key.data(), static_cast<int>(key.size()));
        char* escapedValue = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
        body += escapedKey != nullptr ? escapedKey : "";
        body += "=";
        body += escapedValue != nullptr ? escapedValue : "";
        body += "&";
        curl_free(escapedKey);
        curl_free(escapedValue);
    }
    return body;
}

bool HTTPRequest::start() {
    // Both states are set before the thread exists; set later, they could overwrite the result of
    // a transfer that had already ended.
    _state.store(kInProgress, std::memory_order_release);
    _transferState.store(1, std::memory_order_release);
    // Keeps the object alive for the thread and the scheduler callbacks, which hold only a raw
    // pointer to it.
    retain();
    curl_easy_setopt(_curl, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    curl_easy_setopt(_curl, CURLOPT_WRITEFUNCTION, &HTTPRequest::onWriteData);
    curl_easy_setopt(_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(_curl, CURLOPT_HEADERFUNCTION, &HTTPRequest::onWriteHeader);
    curl_easy_setopt(_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(_curl, CURLOPT_PROGRESSFUNCTION, &HTTPRequest::onProgress);
    curl_easy_setopt(_curl, CURLOPT_PROGRESSDATA, this);
    // libcurl calls the progress function only with this switched off, and that function is how
    // cancel() reaches a running transfer.
    curl_easy_setopt(_curl, CURLOPT_NOPROGRESS, 0L);
    // Setting this option turns on libcurl's cookie engine, which the cookie list read in
    // runTransfer() depends on.
    curl_easy_setopt(_curl, CURLOPT_COOKIEFILE, "");
    std::thread(&HTTPRequest::runTransfer, this).detach();
    if (_scheduler == nullptr) _scheduler = Director::getInstance()->getScheduler();
    _scheduler->retain();
    _scheduler->schedulePerFrame([this](float dt) { update(dt); }, this, 0, false);
    return true;
}

void HTTPRequest::cancel() {
    _listener = nullptr;
    int expected = kIdle;
    // Compare-and-swap leaves a completed or failed state alone if the thread published it first.
    // A failed exchange writes the actual state into `expected`, so it is set again before the
    // second attempt.
    if (!_state.compare_exchange_strong(expected, kCancelled)) {
        expected = kInProgress;
        _state.compare_exchange_strong(expected, kCancelled);
    }
}

// Body of the transfer thread. It finishes configuring the handle, blocks in curl_easy_perform(),
// copies the results into the fields and publishes them last.
void HTTPRequest::runTransfer() {
    if (!_postFields.empty()) {
        const std::string body = encodePostFields(_postFields);
        curl_easy_setopt(_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(_curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    curl_slist* headers = nullptr;
    for (const std::string& header : _headers) headers = curl_slist_append(headers, header.c_str());
    // Set after the post values, so a request that has both sends the form.
    if (_formPost != nullptr) curl_easy_setopt(_curl, CURLOPT_HTTPPOST, _formPost);
    // libcurl keeps a pointer to this list rather than a copy, so it is freed only after the
    // transfer and the handle are done.
    curl_easy_setopt(_curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = curl_easy_perform(_curl);

    // Stays 0 when no response arrived, for example when the connection failed. This and the
    // cookies must be read before the handle is cleaned up.
    long code = 0;
    curl_easy_getinfo(_curl, CURLINFO_RESPONSE_CODE, &code);
    _responseCode = static_cast<int>(code);
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(_curl, CURLINFO_COOKIELIST, &cookies) == CURLE_OK && cookies != nullptr) {
        _responseCookies.clear();
        for (curl_slist* line = cookies; line != nullptr; line = line->next) {
            _responseCookies += line->data;
            _responseCookies += "\n";
        }
        curl_slist_free_all(cookies);
    }
    curl_easy_cleanup(_curl);
    _curl = nullptr;
    curl_formfree(_formPost);
    _formPost = nullptr;
    _lastPost = nullptr;
    curl_slist_free_all(headers);

    _errorCode = static_cast<int>(result);
    _errorMessage = result == CURLE_OK ? "" : curl_easy_strerror(result);
    _state.store(result != CURLE_OK ? kFailed : kCompleted, std::memory_order_release);
    // The last access to the object on this thread: once the main thread reads 2, it may drop the
    // final reference.
    _transferState.store(2, std::memory_order_release);
}

// Does nothing while the transfer runs. On the first frame with another state it removes itself,
// so the listener hears at most once, and hands the wait for the thread to checkTransferEnded().
// The reference is not dropped here because a cancelled request gets this far while its thread may
// still be inside libcurl.
void HTTPRequest::update(float) {
    const int state = _state.load(std::memory_order_acquire);
    if (state == kInProgress) return;
    _scheduler->unscheduleAllForTarget(this);
    if (_transferState.load(std::memory_order_acquire) != 0) {
        _scheduler->schedule([this](float dt) { checkTransferEnded(dt); }, this, 0.0f, false, kCheckEndKey);
    }
    if (_listener == nullptr) return;
    if (state == kCompleted) {
        _listener->onRequestFinished(this);
    } else {
        _listener->onRequestFailed(this);
    }
}

void HTTPRequest::checkTransferEnded(float) {
    if (_transferState.load(std::memory_order_acquire) == 1) return;
    // The scheduler is kept in a local variable because release() may destroy this object, and its
    // fields with it, before the scheduler's own reference is returned.
    Scheduler* scheduler = _scheduler;
    scheduler->unscheduleAllForTarget(this);
    _scheduler = nullptr;
    release();  // the reference start() took; this may be the last
    scheduler->release();
}

// Called by the destructor, which the reference from start() holds back until the thread has
// ended. The handle is therefore non-null only for a request that never ran.
void HTTPRequest::cleanup() {
    _state.store(kCleared);
    _responseDataLength = 0;
    _responseBufferLength = 0;
    std::free(_responseBuffer);
    _responseBuffer = nullptr;
    if (_curl != nullptr) curl_easy_cleanup(_curl);
    _curl = nullptr;
    curl_formfree(_formPost);
    _formPost = nullptr;
}

std::string HTTPRequest::getResponseHeadersString() const {
    std::string all;
    for (const std::string& line : _responseHeaders) all += line;
    return all;
}

std::string HTTPRequest::getResponseString() const {
    return _responseBuffer != nullptr ? std::string(_responseBuffer) : std::string();
}

void* HTTPRequest::getResponseData() const {
    if (_responseBuffer == nullptr || _responseDataLength == 0) return nullptr;
    void* copy = std::malloc(_responseDataLength);
    if (copy != nullptr) std::memcpy(copy, _responseBuffer, _responseDataLength);
    return copy;
}

std::size_t HTTPRequest::saveResponseData(const std::string& path) const {
    // Gives the write a valid pointer when there is no body. The result is then 0 on success as
    // well as on failure.
    static const char kEmpty = '\0';
    const void* bytes = _responseBuffer != nullptr ? static_cast<const void*>(_responseBuffer) : &kEmpty;
    return writeFileAtomically(path, bytes, _responseDataLength) ? _responseDataLength : 0;
}

// Appends one chunk and keeps the buffer ending in a zero byte that the length does not count,
// which getResponseString() relies on. With an empty buffer, a first chunk of 40000 bytes needs
// 40001, so the buffer grows in two steps to 65536.
std::size_t HTTPRequest::onWriteData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<HTTPRequest*>(self);
    const std::size_t length = size * count;
    const std::size_t needed = request->_responseDataLength + length + 1;
    if (needed > request->_responseBufferLength) {
        std::size_t grown = request->_responseBufferLength;
        while (grown < needed) grown += kBufferStep;
        // The result goes to a local first: when realloc fails the old block is still valid, and
        // _responseBuffer keeps owning it for cleanup().
        char* buffer = static_cast<char*>(std::realloc(request->_responseBuffer, grown));
        // Refusing the chunk makes libcurl end the transfer with a write error.
        if (buffer == nullptr) return 0;
        request->_responseBuffer = buffer;
        request->_responseBufferLength = grown;
    }
    std::memcpy(request->_responseBuffer + request->_responseDataLength, data, length);
    request->_responseDataLength += length;
    request->_responseBuffer[request->_responseDataLength] = '\0';
    return length;
}

// libcurl passes one header line per call, without a terminating zero. The line ending is kept, so
// getResponseHeadersString() can simply join the lines.
std::size_t HTTPRequest::onWriteHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<HTTPRequest*>(self);
    const std::size_t length = size * count;
    const std::string chunk(data, length);
    request->_responseHeaders.push_back(chunk.substr(0, chunk.find('\0')));
    return length;
}

int HTTPRequest::onProgress(void* self, double downloadTotal, double downloaded, double uploadTotal, double uploaded) {
    auto* request = static_cast<HTTPRequest*>(self);
    request->_dltotal = downloadTotal;
    request->_dlnow = downloaded;
    request->_ultotal = uploadTotal;
    request->_ulnow = uploaded;
    // A nonzero return makes libcurl abort. curl_easy_perform() then returns an error, and
    // runTransfer() replaces kCancelled with kFailed.
    return request->_state.load(std::memory_order_acquire) == kCancelled ? 1 : 0;
}

}  // namespace stage2d::runtime
