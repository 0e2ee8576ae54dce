#pragma once

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/ThreadLauncher.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace stage2d::network {

class HttpCookieStore;

// The process-wide HTTP client. `send` queues a request for one long-lived
// network thread; `sendImmediate` runs it on a thread of its own, which the
// client's launcher starts (see ThreadLauncher.h), so that the caller pays
// for a lock rather than a thread start and no request waits behind a slow
// one. Either way
// the response is handed to the main thread, where the request's callback runs
// in a later tick of the scheduler the engine-thread queue is open on.
//
// Threads: getInstance, destroyInstance, send, sendImmediate, the setters and
// every callback belong to the main thread. Reference counts are only ever
// changed there too: the response is made by send/sendImmediate, and the
// workers hand request and response back to the main thread for release,
// through the engine-thread queue (core/base/EngineThreadQueue.h). A response
// that comes while that queue is closed (the game has ended) is never
// delivered; its references are released later on the main thread.
//
// Lifetime: after destroyInstance nothing more is delivered (responses that
// were already queued for the main thread find the client gone and are only
// released), the network thread ends at its sentinel, and the client deletes
// itself when its last worker ends, writing the cookie file on the way.
class HttpClient {
public:
    static HttpClient* getInstance();
    static void destroyInstance();

    void send(HttpRequest* request);
    void sendImmediate(HttpRequest* request);

    // Requests sent whose response is not queued for the main thread yet,
    // across every client (any thread): once it is 0, every answer sent for
    // so far waits on the engine thread (a replay waits for that, so that
    // each answer runs at the same tick in every run).
    static int unqueuedResponses();

    // null: "cookieFile.txt" in the writable folder; otherwise the name
    // through the search paths (a name no existing file answers leaves
    // cookies off).
    void enableCookies(const char* cookieFile);
    std::string getCookieFilename();
    // The name of a DER certificate resource; the part before the last "."
    // names the resource "<name>.der" that alone anchors every https request.
    void setSslCaFile(const std::string& caFile);
    std::string getSslCaFile();
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect();
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead();

private:
    struct Life;
    // A response on its way to the main thread; the destructor (main thread,
    // delivered or not) releases both, and tells a request whose response
    // was dropped undelivered that it will never come.
    struct Delivery {
        Delivery(HttpRequest* request, HttpResponse* response) : request(request), response(response) {}
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
        HttpRequest* request;
        HttpResponse* response;  // null for the sentinel's references
        bool delivered = false;
    };

    HttpClient();
    virtual ~HttpClient();

    bool lazyInitThread();
    void networkThread();
    void networkThreadAlone(HttpRequest* request, HttpResponse* response);
    // No thread could be started for the request: it fails as a lost
    // connection does.
    void failUnstarted(HttpRequest* request, HttpResponse* response);
    // Fills the response from the request (worker thread).
    void processResponse(HttpResponse* response, char* errorBuffer);
    // Queues the delivery of one response on the main thread.
    void queueDelivery(HttpRequest* request, HttpResponse* response);
    void increaseThreadCount();
    void decreaseThreadCount();

    bool _isInited = false;
    std::mutex _timeoutForConnectMutex;
    int _timeoutForConnect = 30;
    std::mutex _timeoutForReadMutex;
    int _timeoutForRead = 60;
    std::mutex _threadCountMutex;
    int _threadCount = 1;
    std::mutex _requestQueueMutex;
    std::deque<std::pair<HttpRequest*, HttpResponse*>> _requestQueue;
    std::mutex _cookieFileMutex;
    std::string _cookieFilename;
    std::mutex _sslCaFileMutex;
    std::string _sslCaFilename;
    std::unique_ptr<HttpCookieStore> _cookie;
    std::condition_variable _sleepCondition;
    char _responseMessage[256] = {};
    HttpRequest* _requestSentinel;
    std::shared_ptr<Life> _life;
    ThreadLauncher _launcher;
};

}  // namespace stage2d::network
