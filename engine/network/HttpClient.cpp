/*
 * Requests reach the network in two ways: send queues them for one long-lived thread that takes
 * them in order, and sendImmediate gives each its own launch. Both run processResponse off the
 * engine thread and then hand request and response to queueDelivery, which posts the callback to
 * the engine thread. The client is kept alive by a count of its users, and whichever thread drops
 * the last count deletes it. Deliveries may outlast the client, so they reach it through the
 * shared Life, which destroyInstance empties.
 */
#include "network/HttpClient.h"

#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"
#include "network/HttpConnection.h"
#include "network/HttpCookieStore.h"
#include "network/SetCookieParser.h"
#include "network/UrlParts.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

namespace stage2d::network {

// What deliveries queued on the main thread know of their client: whether it
// still takes deliveries. Main thread only.
struct HttpClient::Life {
    HttpClient* client = nullptr;
};

namespace {

HttpClient* s_httpClient = nullptr;
// Responses created but not yet posted to the engine thread. It is not a member, so it still
// counts while a destroyed client finishes its work.
std::atomic<int> s_unqueuedResponses{0};

const char* methodOf(HttpRequest::Type type) {
    switch (type) {
        case HttpRequest::Type::GET:
            return "GET";
        case HttpRequest::Type::POST:
            return "POST";
        case HttpRequest::Type::PUT:
            return "PUT";
        case HttpRequest::Type::DELETE:
            return "DELETE";
        default:
            return "";
    }
}

// A lone carriage return or line feed is enough.
bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Returns null when memory runs out. A call after destroyInstance makes a new client, even while
// the former one is still finishing on its threads.
HttpClient* HttpClient::getInstance() {
    if (s_httpClient == nullptr) {
        s_httpClient = new (std::nothrow) HttpClient();
    }
    return s_httpClient;
}

void HttpClient::destroyInstance() {
    if (s_httpClient == nullptr) {
        return;
    }
    HttpClient* client = s_httpClient;
    s_httpClient = nullptr;
    // From here on, deliveries already posted and those still to come find no client and are
    // dropped without a callback.
    client->_life->client = nullptr;
    // Without a network thread nobody would take the sentinel from the queue; the destructor
    // releases it then. The extra reference belongs to the queue entry, beside the one from the
    // constructor.
    if (client->_isInited) {
        std::lock_guard<std::mutex> lock(client->_requestQueueMutex);
        client->_requestSentinel->retain();
        client->_requestQueue.emplace_back(client->_requestSentinel, nullptr);
    }
    client->_sleepCondition.notify_one();
    // Comes last, since it may delete the client. Until then this count keeps the client, and the
    // condition notified above, alive.
    client->decreaseThreadCount();
}

HttpClient::HttpClient() : _requestSentinel(new HttpRequest()), _life(std::make_shared<Life>()) {
    _life->client = this;
}

HttpClient::~HttpClient() {
    // The sentinel is released by the network thread (or here when it never
    // ran); see networkThread.
    if (!_isInited) {
        _requestSentinel->release();
    }
    // The cookies are written once, when no thread uses the client any more, so the store is read
    // here without its lock.
    if (!_cookieFilename.empty() && _cookie) {
        if (!_cookie->writeFile()) {
            log("HttpClient: cannot write the cookie file %s", _cookieFilename.c_str());
        }
    }
}

void HttpClient::increaseThreadCount() {
    std::lock_guard<std::mutex> lock(_threadCountMutex);
    ++_threadCount;
}

void HttpClient::decreaseThreadCount() {
    bool last = false;
    {
        // The lock ends with this block because the mutex is a member: it must be released before
        // the client is deleted.
        std::lock_guard<std::mutex> lock(_threadCountMutex);
        last = --_threadCount == 0;
    }
    if (last) {
        delete this;
    }
}

bool HttpClient::lazyInitThread() {
    if (!_isInited) {
        // Counted before the thread starts, so that destroyInstance cannot
        // reach zero while the thread is still on its way.
        increaseThreadCount();
        // The thread is never joined; its count is what keeps the client alive for it.
        std::thread(&HttpClient::networkThread, this).detach();
        _isInited = true;
    }
    return true;
}

void HttpClient::send(HttpRequest* request) {
    lazyInitThread();
    if (request == nullptr) {
        return;
    }
    // This reference is given back by the Delivery's destructor, whether or not the callback runs.
    request->retain();
    auto* response = new (std::nothrow) HttpResponse(request);
    if (response == nullptr) {
        request->release();
        return;
    }
    // Counted before the request is queued; otherwise the network thread could finish it and count
    // down first.
    ++s_unqueuedResponses;
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        _requestQueue.emplace_back(request, response);
    }
    _sleepCondition.notify_one();
}

void HttpClient::sendImmediate(HttpRequest* request) {
    if (request == nullptr) {
        return;
    }
    request->retain();
    auto* response = new (std::nothrow) HttpResponse(request);
    if (response == nullptr) {
        request->release();
        return;
    }
    ++s_unqueuedResponses;
    // Counted here, so that destroyInstance cannot reach zero while the
    // request waits for its thread.
    increaseThreadCount();
    // Both callbacks end with queueDelivery and decreaseThreadCount, so either one settles the
    // references, the response count and the thread count.
    _launcher.launch([this, request, response] { networkThreadAlone(request, response); },
                     [this, request, response] { failUnstarted(request, response); });
}

void HttpClient::networkThread() {
    std::vector<std::pair<HttpRequest*, HttpResponse*>> leftovers;
    while (true) {
        std::pair<HttpRequest*, HttpResponse*> item;
        {
            std::unique_lock<std::mutex> lock(_requestQueueMutex);
            // The condition is tested before waiting, so a request queued before the thread got
            // here is not missed, and a wake-up without work goes back to waiting.
            _sleepCondition.wait(lock, [this] { return !_requestQueue.empty(); });
            item = _requestQueue.front();
            _requestQueue.pop_front();
            // The queue is first in, first out: requests sent before destroyInstance are still
            // carried out, and those behind the sentinel are taken off without being sent.
            if (item.first == _requestSentinel) {
                leftovers.assign(_requestQueue.begin(), _requestQueue.end());
                _requestQueue.clear();
                break;
            }
        }
        // The buffer is reused for each request on this thread, so the text of the last error is
        // wiped first.
        std::memset(_responseMessage, 0, sizeof _responseMessage);
        processResponse(item.second, _responseMessage);
        queueDelivery(item.first, item.second);
    }
    // The sentinel's two references and whatever queued behind it go back to
    // the main thread undelivered.
    leftovers.emplace_back(_requestSentinel, nullptr);
    leftovers.emplace_back(_requestSentinel, nullptr);
    for (const auto& [request, response] : leftovers) {
        queueDelivery(request, response);
    }
    // May delete the client, so nothing of it is used afterwards.
    decreaseThreadCount();
}

void HttpClient::networkThreadAlone(HttpRequest* request, HttpResponse* response) {
    // A buffer of its own, since several of these can run at once and beside the network thread.
    char errorBuffer[256] = {};
    processResponse(response, errorBuffer);
    queueDelivery(request, response);
    decreaseThreadCount();
}

// Gives the same result as a connection error, code -1 and no success, so the callback needs no
// special case.
void HttpClient::failUnstarted(HttpRequest* request, HttpResponse* response) {
    response->setResponseCode(-1);
    response->setSucceed(false);
    response->setErrorBuffer("no thread could be started for the request");
    queueDelivery(request, response);
    decreaseThreadCount();
}

void HttpClient::queueDelivery(HttpRequest* request, HttpResponse* response) {
    // The references go with the delivery: on the engine thread, whether it
    // runs or is dropped unrun (the game ended first, the scheduler went).
    auto held = std::make_shared<Delivery>(request, response);
    // The task holds `life` and `held` but not the client, which may be gone when it runs. The
    // sentinel comes with a null response and is only released.
    postToEngineThread([life = _life, held] {
        if (held->response != nullptr && life->client != nullptr) {
            held->delivered = true;
            held->request->deliver(life->client, held->response);
        }
    });
    // Counted down after posting, so at zero every counted response has been posted to the engine
    // thread.
    if (response != nullptr) --s_unqueuedResponses;
}

int HttpClient::unqueuedResponses() { return s_unqueuedResponses.load(); }

// Runs when the last holder of the delivery lets go. The request is told of a dropped delivery
// while both references are still held.
HttpClient::Delivery::~Delivery() {
    if (response != nullptr) {
        if (!delivered) {
            request->dropUndelivered();
        }
        response->release();
    }
    request->release();
}

// Runs on a network thread and blocks for the whole exchange. Each setting is copied under its own
// lock, held briefly, so the setters do not wait for the network. `errorBuffer` must have room for
// 256 bytes.
void HttpClient::processResponse(HttpResponse* response, char* errorBuffer) {
    HttpRequest* request = response->getHttpRequest();
    HttpConnectionRequest platformRequest;
    platformRequest.url = request->getUrl();
    platformRequest.method = methodOf(request->getRequestType());
    {
        std::lock_guard<std::mutex> lock(_timeoutForConnectMutex);
        // A timeout of zero or less becomes one second.
        platformRequest.timeoutSeconds = std::max(1, _timeoutForConnect);
    }
    platformRequest.maxResponseBytes = request->getMaxResponseSize();
    platformRequest.totalTimeoutMilliseconds = static_cast<long>(request->getTimeoutMilliseconds());
    for (const auto& entry : request->getHeaders()) {
        if (hasLineBreak(entry)) {
            continue;  // would smuggle extra header lines
        }
        platformRequest.headers.push_back(splitHeaderLine(entry));
    }
    const auto type = request->getRequestType();
    // Data set on a GET or DELETE request is not sent.
    if ((type == HttpRequest::Type::POST || type == HttpRequest::Type::PUT) &&
        !request->getRequestDataVector().empty()) {
        platformRequest.body = request->getRequestDataVector();
        platformRequest.sendBody = true;
    }

    std::string cookieFilename;
    {
        std::lock_guard<std::mutex> lock(_cookieFileMutex);
        // The copy also records whether cookies were on when the request began; if they were off,
        // the answer's cookies are not stored below.
        cookieFilename = _cookieFilename;
        if (!cookieFilename.empty() && _cookie) {
            for (const CookieRecord* cookie : _cookie->findCookiesForUrl(platformRequest.url)) {
                // Two cookies a=1 and b=2 become "a=1; b=2".
                if (!platformRequest.cookieHeader.empty()) {
                    platformRequest.cookieHeader += "; ";
                }
                platformRequest.cookieHeader += cookie->name + "=" + cookie->value;
            }
        }
    }

    HttpConnection connection;
    connection.setSourceUrl(platformRequest.url);
    // The connection gets the flag's address; the request's retained reference keeps it valid
    // until the exchange ends.
    connection.setCancelFlag(&request->cancelFlag());
    {
        std::lock_guard<std::mutex> lock(_sslCaFileMutex);
        if (!_sslCaFilename.empty()) {
            // The name is passed on without its extension: "certs/ca.pem" becomes "certs/ca".
            const auto dot = _sslCaFilename.rfind('.');
            connection.setSslFile(dot == std::string::npos ? _sslCaFilename : _sslCaFilename.substr(0, dot));
        }
    }
    connection.startRequest(platformRequest);

    if (connection.hasConnectionError()) {
        // strncpy adds no terminator when it cuts a long text, so the last byte is set by hand.
        std::strncpy(errorBuffer, connection.getConnectionErrorText().c_str(), 255);
        errorBuffer[255] = '\0';
        response->setResponseCode(-1);
        response->setSucceed(false);
        response->setErrorBuffer(errorBuffer);
        return;
    }

    if (!cookieFilename.empty()) {
        // Each cookie belongs to the host that answered with it: a host
        // reached through a redirect cannot set cookies for the one that sent
        // the client there, and the redirecting answer's own cookies count.
        const std::time_t now = std::time(nullptr);
        std::lock_guard<std::mutex> lock(_cookieFileMutex);
        for (const HttpSetCookie& cookie : connection.getSetCookies()) {
            CookieRecord record;
            if (_cookie && parseSetCookie(cookie.value, parseUrl(cookie.url), now, &record)) {
                // Only the store in memory changes here; the file is written when the client is
                // destroyed.
                _cookie->addOrReplaceCookie(record);
            }
        }
    }

    std::string header =
        "HTTP/1.1 " + std::to_string(connection.getResponseCode()) + " " + connection.getStatusString();
    // Lines are joined by a bare line feed, with none after the last: "HTTP/1.1 200 OK", then
    // "Content-Type: text/html".
    for (const auto& [name, value] : connection.getResponseHeader()) {
        header += "\n" + name + ": " + value;
    }
    auto* headerBytes = response->getResponseHeader();
    headerBytes->insert(headerBytes->end(), header.begin(), header.end());
    auto* body = response->getResponseData();
    const auto& received = connection.getResponseData();
    body->insert(body->end(), received.begin(), received.end());
    response->setResponseCode(connection.getResponseCode());
    // Success means that an answer arrived, so a 404 counts too; the caller tells them apart by
    // the response code.
    response->setSucceed(true);
}

// May be called again to change the file: the store object is kept, given the new name and told to
// read it. The lock is held throughout, so a request sees the store before or after the change.
void HttpClient::enableCookies(const char* cookieFile) {
    std::lock_guard<std::mutex> lock(_cookieFileMutex);
    if (cookieFile != nullptr) {
        _cookieFilename = FileUtils::getInstance()->fullPathForFilename(cookieFile);
    } else {
        _cookieFilename = FileUtils::getInstance()->getWritablePath() + "cookieFile.txt";
    }
    if (!_cookie) {
        _cookie = std::make_unique<HttpCookieStore>();
    }
    _cookie->setFileName(_cookieFilename);
    _cookie->readFile();
}

std::string HttpClient::getCookieFilename() {
    std::lock_guard<std::mutex> lock(_cookieFileMutex);
    return _cookieFilename;
}

// Applies to requests whose processing has not yet reached the certificate setting, including
// those already queued.
void HttpClient::setSslCaFile(const std::string& caFile) {
    std::lock_guard<std::mutex> lock(_sslCaFileMutex);
    _sslCaFilename = caFile;
}

std::string HttpClient::getSslCaFile() {
    std::lock_guard<std::mutex> lock(_sslCaFileMutex);
    return _sslCaFilename;
}

// Any value is stored as given; processResponse raises it to at least one second when it uses it.
void HttpClient::setTimeoutForConnect(int seconds) {
    std::lock_guard<std::mutex> lock(_timeoutForConnectMutex);
    _timeoutForConnect = seconds;
}

int HttpClient::getTimeoutForConnect() {
    std::lock_guard<std::mutex> lock(_timeoutForConnectMutex);
    return _timeoutForConnect;
}

void HttpClient::setTimeoutForRead(int seconds) {
    std::lock_guard<std::mutex> lock(_timeoutForReadMutex);
    _timeoutForRead = seconds;
}

int HttpClient::getTimeoutForRead() {
    std::lock_guard<std::mutex> lock(_timeoutForReadMutex);
    return _timeoutForRead;
}

}  // namespace stage2d::network
