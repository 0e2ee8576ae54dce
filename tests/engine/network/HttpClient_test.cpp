/*
 * Runs the HTTP client against a loopback server and checks what reaches the server and what comes
 * back through the callbacks. Requests go out with send, which answers in order, or sendImmediate,
 * which does not wait for others. Finished responses are queued on the fixture's scheduler, so a
 * callback runs only when a test ticks it; several tests use that gap to look at the state between
 * arrival and delivery. Other tests cover cookies, certificates and what happens to requests when
 * the client is destroyed.
 */
#include "network/HttpClient.h"
#include "NetworkTestSupport.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "network/ThreadLauncher.h"
#include "platform/FileUtils.h"
#include "support/FileArrival.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace stage2d::network {
namespace {

using test::LoopbackServer;
using test::ScratchFolder;

// Copies of what a response held, so that a test can read them after the callback has returned.
// done separates a request that failed from one whose callback has not run.
struct Outcome {
    bool done = false;
    bool succeed = false;
    int64_t code = 0;
    std::string body;
    std::string header;
    std::string error;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { setEngineThreadScheduler(&scheduler); }
    // The client goes first, then the scheduler is ticked for a while so that late deliveries can
    // run and give their references back. Only then is the scheduler detached, as it is a member
    // and dies with the fixture.
    void TearDown() override {
        HttpClient::destroyInstance();
        // Lets the workers hand back their last references.
        test::pumpFor(scheduler, 0.2);
        setEngineThreadScheduler(nullptr);
    }

    // The caller owns the one reference the new request starts with and must release it. The
    // callback writes through the plain pointer, so the outcome has to stay in place until the
    // delivery has run or has been dropped.
    HttpRequest* makeRequest(HttpRequest::Type type, const std::string& url, Outcome* outcome) {
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        request->setResponseCallback([outcome](HttpClient*, HttpResponse* response) {
            outcome->done = true;
            outcome->succeed = response->isSucceed();
            outcome->code = response->getResponseCode();
            outcome->body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
            outcome->header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
            outcome->error = response->getErrorBuffer();
        });
        return request;
    }

    // Sends one request and ticks until its callback has run. The request can be released right
    // after sending because the client holds a reference of its own. The body is set for whatever
    // method is given, which lets a test see which methods leave it out.
    Outcome perform(HttpRequest::Type type, const std::string& url, const std::vector<std::string>& headers = {},
                    const std::string& body = "") {
        Outcome outcome;
        HttpRequest* request = makeRequest(type, url, &outcome);
        request->setHeaders(headers);
        request->setRequestData(body.data(), body.size());
        HttpClient::getInstance()->sendImmediate(request);
        request->release();
        EXPECT_TRUE(test::pumpUntil(scheduler, [&] { return outcome.done; }));
        return outcome;
    }

    // Looks a name up in the server's JSON echo, where the headers are an array of name and value
    // pairs. Case is ignored, as header names have none, and the first match wins. The "<absent>"
    // text keeps a missing header apart from an empty one.
    static std::string echoedHeader(const rapidjson::Document& echo, const std::string& name) {
        for (const auto& pair : echo["headers"].GetArray()) {
            if (strcasecmp(pair[0].GetString(), name.c_str()) == 0) {
                return pair[1].GetString();
            }
        }
        return "<absent>";
    }

    Scheduler scheduler;
    ScratchFolder folder;
};

TEST_F(HttpClientTest, MethodsBodiesAndHeadersReachTheServer) {
    LoopbackServer server(folder.path().string());
    struct Case {
        HttpRequest::Type type;
        const char* method;
        // The body the server should see. Each request is given "payload", so the empty strings
        // say that GET and DELETE send none.
        const char* sentBody;
    };
    const Case cases[] = {
        {HttpRequest::Type::GET, "GET", ""},
        {HttpRequest::Type::POST, "POST", "payload"},
        {HttpRequest::Type::PUT, "PUT", "payload"},
        {HttpRequest::Type::DELETE, "DELETE", ""},
    };
    for (const auto& c : cases) {
        // Four forms of header line: with a blank after the colon, without one, with no colon at
        // all, and with a line break inside. The last must be dropped whole, so neither X-Evil nor
        // X-Injected may arrive; sending just its first half would still show X-Evil.
        const Outcome outcome =
            perform(c.type, server.url("/echo"), {"X-Plain: value", "X-Tight:v", "Bare", "X-Evil: a\r\nX-Injected: 1"},
                    "payload");
        ASSERT_TRUE(outcome.succeed) << c.method << " " << outcome.error;
        EXPECT_EQ(outcome.code, 200);
        rapidjson::Document echo;
        echo.Parse(outcome.body.c_str());
        ASSERT_TRUE(echo.IsObject()) << outcome.body;
        EXPECT_STREQ(echo["method"].GetString(), c.method);
        EXPECT_STREQ(echo["body"].GetString(), c.sentBody) << c.method;
        EXPECT_EQ(echoedHeader(echo, "X-Plain"), "value");
        EXPECT_EQ(echoedHeader(echo, "X-Tight"), "v");
        // A line without a colon arrives with its text as both name and value.
        EXPECT_EQ(echoedHeader(echo, "Bare"), "Bare");
        EXPECT_EQ(echoedHeader(echo, "X-Injected"), "<absent>");
        EXPECT_EQ(echoedHeader(echo, "X-Evil"), "<absent>");
    }
}

TEST_F(HttpClientTest, StatusCodesAreAnswersAndTheHeaderTextHasTheStatusLine) {
    LoopbackServer server(folder.path().string());
    struct Case {
        const char* path;
        int64_t code;
        const char* firstLine;
        const char* body;
    };
    // An error status still counts as success, because the server did answer. In the redirect case
    // the header text must begin with the 201 line, so the headers of the answer that redirected
    // are not in it.
    const Case cases[] = {
        {"/status/200", 200, "HTTP/1.1 200 OK", "error page 200"},
        {"/status/404", 404, "HTTP/1.1 404 Not Found", "error page 404"},
        {"/status/503", 503, "HTTP/1.1 503 Service Unavailable", "error page 503"},
        {"/redirect?to=/status/201", 201, "HTTP/1.1 201 Created", "error page 201"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = perform(HttpRequest::Type::GET, server.url(c.path));
        EXPECT_TRUE(outcome.succeed) << c.path;
        EXPECT_EQ(outcome.code, c.code) << c.path;
        EXPECT_EQ(outcome.body, c.body) << c.path;
        EXPECT_EQ(outcome.error, "") << c.path;
        // Cutting at the line feed also checks the line ends: a carriage return before it would
        // stay in the cut text and break the comparison.
        EXPECT_EQ(outcome.header.substr(0, outcome.header.find('\n')), c.firstLine);
        EXPECT_NE(outcome.header.find("\nContent-Length: "), std::string::npos);
        EXPECT_NE(outcome.header.back(), '\n');
    }
}

TEST_F(HttpClientTest, TransferFailuresGiveMinusOneAndTheErrorText) {
    // A port nobody listens on: bound, then closed again.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system choose a free one at bind; getsockname then reads
    // back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    const Outcome refused =
        perform(HttpRequest::Type::GET, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    EXPECT_FALSE(refused.succeed);
    EXPECT_EQ(refused.code, -1);
    EXPECT_FALSE(refused.error.empty());
    // Without an answer there is neither body nor header, but both can still be read as empty in
    // the callback.
    EXPECT_TRUE(refused.body.empty());
    EXPECT_TRUE(refused.header.empty());

    LoopbackServer server(folder.path().string());
    // One second, in place of the default of 30 that a later test reads from a new client.
    HttpClient::getInstance()->setTimeoutForConnect(1);
    const auto start = std::chrono::steady_clock::now();
    // The answer would come after twenty seconds; the timeout ends the request
    // at about two, and the bound sits halfway, far from both on a loaded machine.
    const Outcome slow = perform(HttpRequest::Type::GET, server.url("/slow?ms=20000"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(slow.succeed);
    EXPECT_EQ(slow.code, -1);
}

TEST_F(HttpClientTest, QueuedRequestsAreDeliveredInOrder) {
    LoopbackServer server(folder.path().string());
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        auto* request = new HttpRequest();
        request->setRequestType(HttpRequest::Type::GET);
        // The server puts the id into its answer, so the bodies alone show the order of delivery.
        request->setUrl(server.url("/slow?ms=10&id=" + std::to_string(i)));
        request->setResponseCallback([&order](HttpClient*, HttpResponse* response) {
            order.emplace_back(response->getResponseData()->begin(), response->getResponseData()->end());
        });
        HttpClient::getInstance()->send(request);
        request->release();
    }
    // A null request is ignored: exactly the four real answers must come, with no gap or extra
    // entry in the order.
    HttpClient::getInstance()->send(nullptr);
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"slow 0", "slow 1", "slow 2", "slow 3"}));
}

// True for an empty list as well, so callers size the list before they ask.
bool allDelivered(const std::vector<Outcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& outcome) { return outcome.done; });
}

// Waits (without ticking) until `condition` holds; false after 30 s.
bool waitWithoutTicks(const std::function<bool()>& condition) {
    // Yields in place of ticking, so responses can pile up in the scheduler but none is delivered.
    // The condition is asked once more after the loop, which gives the right result if it came
    // true at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return condition();
}

// The count of responses on their way falls as each is queued for the main
// thread, before any is delivered, and also for requests the client drops
// undelivered when it goes.
TEST_F(HttpClientTest, ResponsesCountAsUnqueuedUntilTheirDeliveryIsQueued) {
    LoopbackServer server(folder.path().string());
    // The count is static and outlives the client, so a request left over from an earlier test
    // would show here and spoil the numbers below.
    ASSERT_EQ(HttpClient::unqueuedResponses(), 0);
    // Sized at once because the callbacks hold pointers to the elements; growing the vector later
    // would move them.
    std::vector<Outcome> outcomes(3);
    HttpRequest* immediate = makeRequest(HttpRequest::Type::GET, server.url("/slow?ms=100"), &outcomes[0]);
    HttpClient::getInstance()->sendImmediate(immediate);
    immediate->release();
    for (int i = 1; i < 3; ++i) {
        HttpRequest* queued = makeRequest(HttpRequest::Type::GET, server.url("/slow?ms=50"), &outcomes[i]);
        HttpClient::getInstance()->send(queued);
        queued->release();
    }
    // Two and not three, as the first answer may already have been queued when a slow machine gets
    // here.
    EXPECT_GE(HttpClient::unqueuedResponses(), 2);
    ASSERT_TRUE(waitWithoutTicks([] { return HttpClient::unqueuedResponses() == 0; }));
    // Nothing has ticked yet, so all three deliveries must be waiting here while the count is
    // already zero.
    EXPECT_EQ(scheduler.pendingEngineThreadFunctionCount(), 3u);
    EXPECT_FALSE(allDelivered(outcomes));
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return allDelivered(outcomes); }));

    // Queued behind a slow one when the client goes: handed back undelivered.
    Outcome slow, behind;
    HttpRequest* first = makeRequest(HttpRequest::Type::GET, server.url("/slow?ms=300"), &slow);
    HttpRequest* second = makeRequest(HttpRequest::Type::GET, server.url("/echo"), &behind);
    HttpClient::getInstance()->send(first);
    HttpClient::getInstance()->send(second);
    first->release();
    second->release();
    // At this point the first request is expected to be waiting for its answer and the second to
    // be queued behind it. Both must leave the count, and neither callback may run in the ticks
    // that follow.
    HttpClient::destroyInstance();
    EXPECT_TRUE(waitWithoutTicks([] { return HttpClient::unqueuedResponses() == 0; }));
    test::pumpFor(scheduler, 0.1);
    EXPECT_FALSE(slow.done);
    EXPECT_FALSE(behind.done);
}

// Which threads started request threads, for the test below.
std::thread::id g_senderThread;
// Atomic because the watcher may run on several threads at once. g_senderThread is a plain value
// and is therefore set before the watcher is installed.
std::atomic<int> g_threadStarts{0};
std::atomic<int> g_threadStartsBySender{0};
void countThreadStart() {
    ++g_threadStarts;
    if (std::this_thread::get_id() == g_senderThread) ++g_threadStartsBySender;
}

// Sends 50 immediate requests from the test's thread and counts who starts their threads: 50
// starts in all, none of them by the sender.
TEST_F(HttpClientTest, TheSenderNeverStartsTheThreadsOfImmediateRequests) {
    LoopbackServer server(folder.path().string());
    g_senderThread = std::this_thread::get_id();
    g_threadStarts = 0;
    g_threadStartsBySender = 0;
    ThreadLauncher::setStartWatcher(countThreadStart);
    constexpr int kRequests = 50;
    std::vector<Outcome> outcomes(kRequests);
    for (Outcome& outcome : outcomes) {
        HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/status/200"), &outcome);
        HttpClient::getInstance()->sendImmediate(request);
        request->release();
    }
    const bool allDone = test::pumpUntil(scheduler, [&] { return allDelivered(outcomes); });
    // Taken off before the assertion, which leaves the test at once on failure and would otherwise
    // leave the watcher installed for later tests.
    ThreadLauncher::setStartWatcher(nullptr);
    ASSERT_TRUE(allDone);
    for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.code, 200) << outcome.error;
    EXPECT_EQ(g_threadStarts.load(), kRequests);
    EXPECT_EQ(g_threadStartsBySender.load(), 0);
}

TEST_F(HttpClientTest, AnImmediateRequestNeverWaitsBehindSlowOnes) {
    LoopbackServer server(folder.path().string());
    // More held answers than a machine has cores: a pool of workers sized to
    // the machine would hold the last request behind them.
    constexpr int kHeld = 40;
    std::vector<Outcome> held(kHeld);
    for (int i = 0; i < kHeld; ++i) {
        // A gate request gets its answer only once /open is asked for the same id, so these 40
        // stay unfinished for as long as the test wants.
        HttpRequest* request =
            makeRequest(HttpRequest::Type::GET, server.url("/gate?id=" + std::to_string(i)), &held[i]);
        HttpClient::getInstance()->sendImmediate(request);
        request->release();
    }
    Outcome quick;
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/status/200"), &quick);
    HttpClient::getInstance()->sendImmediate(request);
    request->release();
    EXPECT_TRUE(test::pumpUntil(scheduler, [&] { return quick.done; }));
    EXPECT_EQ(quick.code, 200);
    // Shows that the quick answer really overtook the others and did not merely arrive after them.
    for (const Outcome& outcome : held) EXPECT_FALSE(outcome.done);

    for (int i = 0; i < kHeld; ++i) test::fetchNow(server, "/open?id=" + std::to_string(i));
    ASSERT_TRUE(test::pumpUntil(scheduler, [&] { return allDelivered(held); }));
    // The id in each body proves that every answer went to the request it belongs to, though all
    // were open together.
    for (int i = 0; i < kHeld; ++i) EXPECT_EQ(held[i].body, "gate " + std::to_string(i));
}

TEST_F(HttpClientTest, NothingIsDeliveredAfterDestroyInstance) {
    LoopbackServer server(folder.path().string());
    Outcome immediate;
    Outcome queued;
    HttpRequest* first = makeRequest(HttpRequest::Type::GET, server.url("/echo"), &immediate);
    HttpRequest* second = makeRequest(HttpRequest::Type::GET, server.url("/slow?ms=50"), &queued);
    HttpClient::getInstance()->sendImmediate(first);
    HttpClient::getInstance()->send(second);
    // With the reference from new, the test now holds two of each request. A count of exactly 2 at
    // the end then means that the client has returned its own, and the objects are still there to
    // be asked.
    first->retain();
    second->retain();
    // Both finish and queue their delivery before the client goes (the bound
    // only ends a failing test; no tick runs meanwhile, so nothing is delivered).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (scheduler.pendingEngineThreadFunctionCount() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(scheduler.pendingEngineThreadFunctionCount(), 2u);
    HttpClient::destroyInstance();
    // The two deliveries were queued while the client lived and run only now. They must notice
    // that it is gone, skip the callbacks and still give their references back.
    scheduler.update(0.0f);
    EXPECT_FALSE(immediate.done);
    EXPECT_FALSE(queued.done);
    // Every reference the client took has been given back.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    // Two releases for each request: one for the retain above and one for the reference from new.
    first->release();
    first->release();
    second->release();
    second->release();

    // A new client starts from the defaults.
    HttpClient* client = HttpClient::getInstance();
    EXPECT_EQ(client->getTimeoutForConnect(), 30);
    EXPECT_EQ(client->getTimeoutForRead(), 60);
    EXPECT_EQ(client->getCookieFilename(), "");
}

TEST_F(HttpClientTest, CookiesRoundTripThroughTheCookieFile) {
    LoopbackServer server(folder.path().string());
    // One cookie for the loopback host and one for another domain. Both have expiry 0, which marks
    // a session cookie, and they must be loaded and written back all the same.
    const std::string file = folder.write("cookies.txt",
                                          "# Netscape HTTP Cookie File\n\n"
                                          "127.0.0.1\tTRUE\t/\tFALSE\t0\tkept\tfromfile\n"
                                          "other.org\tTRUE\t/\tFALSE\t0\tforeign\tx\n");
    HttpClient::getInstance()->enableCookies(file.c_str());
    EXPECT_EQ(HttpClient::getInstance()->getCookieFilename(), file);
    const Outcome set = perform(HttpRequest::Type::GET, server.url("/setcookie?a=1&b=2&a=3"));
    ASSERT_TRUE(set.succeed);
    const Outcome echoed = perform(HttpRequest::Type::GET, server.url("/echo"));
    rapidjson::Document echo;
    echo.Parse(echoed.body.c_str());
    ASSERT_TRUE(echo.IsObject());
    // The cookie from the file comes first. The second value of a replaces the first but keeps its
    // place, so 1, 2, 3 for a, b, a becomes "a=3; b=2". The cookie of other.org is not sent to
    // this host.
    EXPECT_EQ(echoedHeader(echo, "Cookie"), "kept=fromfile; a=3; b=2");

    // The client writes the file as it goes, on whichever thread ends last.
    test::FileArrival cookieFile(folder.path(), "cookies.txt");
    // Must follow the FileArrival above, or the file could be written before anything waits for
    // it.
    HttpClient::destroyInstance();
    ASSERT_TRUE(cookieFile.wait());
    scheduler.update(0.0f);  // the deliveries the client handed back before it went
    const std::string written = test::readFile(file);
    EXPECT_EQ(written.rfind("# Netscape HTTP Cookie File\n", 0), 0u);
    EXPECT_NE(written.find("127.0.0.1\tTRUE\t/\tFALSE\t0\ta\t3\n"), std::string::npos) << written;
    EXPECT_NE(written.find("127.0.0.1\tTRUE\t/\tFALSE\t0\tb\t2\n"), std::string::npos) << written;
    // Not sent to the loopback host, yet kept: writing the file must not lose the cookies of hosts
    // that were not visited.
    EXPECT_NE(written.find("other.org\tTRUE\t/\tFALSE\t0\tforeign\tx\n"), std::string::npos) << written;

    // A relative name of a file that does not exist leaves cookies off.
    HttpClient::getInstance()->enableCookies("no-such-cookie-file.txt");
    EXPECT_EQ(HttpClient::getInstance()->getCookieFilename(), "");
}

TEST_F(HttpClientTest, CookiesBelongToTheHostThatAnsweredWithThem) {
    LoopbackServer server(folder.path().string());
    const std::string file = folder.write("cookies.txt", "");
    HttpClient::getInstance()->enableCookies(file.c_str());
    // 127.0.0.1 sets "hop" on its redirect to another host ("localhost", the
    // same server), which answers with a cookie named like a session.
    const std::string other = "http://localhost:" + std::to_string(server.port());
    // The inner "=" and "?" are escaped as %3D and %3F so that they stay part of the cookie and to
    // values. The server then redirects to /setcookie?sid=planted on localhost and sets hop=1
    // itself.
    const Outcome redirected = perform(
        HttpRequest::Type::GET, server.url("/redirect?cookie=hop%3D1&to=" + other + "/setcookie%3Fsid%3Dplanted"));
    ASSERT_TRUE(redirected.succeed) << redirected.error;
    ASSERT_EQ(redirected.body, "cookies");

    // Returns the Cookie header that the server behind the URL received, "<absent>" if there was
    // none, or "<no echo>" if the answer was not the expected JSON.
    auto cookieSentTo = [&](const std::string& url) {
        const Outcome echoed = perform(HttpRequest::Type::GET, url);
        rapidjson::Document echo;
        echo.Parse(echoed.body.c_str());
        return echo.IsObject() ? echoedHeader(echo, "Cookie") : "<no echo>";
    };
    // Each host gets back only its own cookie, although both names lead to the same server and
    // port.
    EXPECT_EQ(cookieSentTo(server.url("/echo")), "hop=1");
    EXPECT_EQ(cookieSentTo(other + "/echo"), "sid=planted");
    // Nor do the first host's cookies follow a redirect to another host.
    EXPECT_EQ(cookieSentTo(server.url("/redirect?to=" + other + "/echo")).find("hop"), std::string::npos);

    // The client writes the file as it goes, on whichever thread ends last.
    test::FileArrival cookieFile(folder.path(), "cookies.txt");
    HttpClient::destroyInstance();
    ASSERT_TRUE(cookieFile.wait());
    scheduler.update(0.0f);  // the deliveries the client handed back before it went
    const std::string written = test::readFile(file);
    EXPECT_NE(written.find("127.0.0.1\tTRUE\t/\tFALSE\t0\thop\t1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("localhost\tTRUE\t/\tFALSE\t0\tsid\tplanted\n"), std::string::npos) << written;
    // The cookie set after the redirect must not be filed under the host that was asked first.
    EXPECT_EQ(written.find("127.0.0.1\tTRUE\t/\tFALSE\t0\tsid"), std::string::npos) << written;
}

TEST_F(HttpClientTest, CertificatesAreCheckedAndAPinnedOneReplacesTheAnchors) {
    // Two unrelated certificates, each its own issuer. The server presents only the first, so
    // pinning the second has to make the connection fail.
    const auto served = test::makeSelfSignedCertificate(folder.path().string(), "served");
    const auto stranger = test::makeSelfSignedCertificate(folder.path().string(), "stranger");
    LoopbackServer server(folder.path().string(), &served);
    struct Case {
        std::string caFile;
        bool succeed;
    };
    const Case cases[] = {
        {"", false},                                       // a self-signed server against the system's anchors
        {served.certDer, true},                            // the server's own certificate pinned
        {stranger.certDer, false},                         // another certificate pinned
        {folder.path().string() + "/missing.der", false},  // an anchor that cannot be read
        {served.certPem, true},                            // the name before its last "." selects "<name>.der"
    };
    for (const auto& c : cases) {
        // The same client is used throughout, so each setting must take effect on the next
        // request; the stranger's case would succeed if the pin before it still counted.
        HttpClient::getInstance()->setSslCaFile(c.caFile);
        const Outcome outcome = perform(HttpRequest::Type::GET, server.url("/status/200"));
        EXPECT_EQ(outcome.succeed, c.succeed) << c.caFile << " " << outcome.error;
        // A refused certificate ends the transfer before any HTTP answer, so the code is -1 as for
        // other transfer failures.
        EXPECT_EQ(outcome.code, outcome.succeed ? 200 : -1);
    }
}

}  // namespace
}  // namespace stage2d::network
