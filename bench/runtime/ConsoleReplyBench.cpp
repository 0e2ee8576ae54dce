// console_reply_bench [LINES]
//
// The runtime's "sendrequest" under a client that sends LINES requests
// (12,500 by default) and never reads a reply, while the main thread ticks the
// scheduler at 60 Hz of game time as fast as it can and a second client asks
// for the version every 20 ticks. The flooding client leaves by itself after
// 10 s, so that a main thread that waits for it ends too.
// Prints the ticks' median and worst time, the second client's answers and
// their worst wait, and when the flooding connection was closed by the server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime/ConsoleCommand.h"
#include "app/runtime/FileServer.h"
#include "app/runtime/RuntimeEngine.h"
#include "bench/support/LoopbackConnect.h"
#include "core/base/Console.h"
#include "core/base/Scheduler.h"
#include "scene/director/Director.h"

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// The main thread ticks and measures while a second thread floods. Both read the flooding socket's
// state, and `floodLeft` settles which of them closes it.
int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 12500;
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("stage2d-console-bench-" + std::to_string(::getpid()))).string();
    Director* director = Director::getInstance();
    Console* console = director->getConsole();
    {
        // These live in an inner block so that they are destroyed before the director is released
        // at the end.
        runtime::FileServer server(folder);
        runtime::RuntimeEngine engine;
        runtime::ConsoleCommand command(engine, server);
        console->addCommand(Console::Command(
            "sendrequest", "send command to runtime.Args[json format]",
            [&command](int client, const std::string& argument) { command.onSendCommand(client, argument); }));
        // Port 0 lets the system pick a free port, which is read back on the next line.
        if (!console->listenOnTCP(0)) throw std::runtime_error("the console cannot listen");
        const int port = console->getListeningPort();

        const int flood = connectToLoopback(port, "console", 4096);
        std::atomic<bool> floodLeft{false};
        std::thread flooder([&] {
            std::string text;
            // All requests are joined before the clock starts, so building them takes nothing from
            // the 10 s.
            for (int i = 0; i < lines; ++i)
                text += "sendrequest {\"cmd\":\"getversion\",\"seq\":" + std::to_string(i) + "}\n";
            const auto start = Clock::now();
            std::size_t sent = 0;
            while (sent < text.size() && millisecondsSince(start) < 10000) {
                pollfd room{flood, POLLOUT, 0};
                // Waiting at most 20 ms for room brings the loop back to its deadline even when
                // the server stops reading.
                if (::poll(&room, 1, 20) != 1) continue;
                // MSG_DONTWAIT may take only part of the text, so `sent` advances by what went
                // out. MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE
                // that would end the process.
                const ssize_t n = ::send(flood, text.data() + sent, text.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN) break;
                if (n > 0) sent += static_cast<std::size_t>(n);
            }
            while (millisecondsSince(start) < 10000) {
                pollfd end{flood, POLLRDHUP, 0};
                if (::poll(&end, 1, 20) == 1) return;  // the server closed it
            }
            // Set before the close, so the main thread stops polling this descriptor and does not
            // close it a second time.
            floodLeft.store(true);
            const linger abort{1, 0};  // a reset: a send waiting for this client fails
            ::setsockopt(flood, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
            ::close(flood);
        });

        const int probe = connectToLoopback(port, "console", 0);
        std::vector<double> ticks;
        std::vector<double> waits;
        std::string received;
        int asked = 0;
        int answered = 0;
        Clock::time_point askedAt;
        double closedAfter = -1;
        const auto start = Clock::now();
        // Stops early once 20 answers are in and the close was seen. The 12 s limit outlasts the
        // flooding client's 10 s.
        while (millisecondsSince(start) < 12000 && (answered < 20 || closedAfter < 0)) {
            // One question is open at a time, so `askedAt` belongs to the next answer. An answer
            // after tick 3 lets the next question go at tick 20, one after tick 25 at tick 40.
            if (asked == answered && ticks.size() % 20 == 0) {
                const std::string line = "sendrequest {\"cmd\":\"getversion\",\"seq\":\"probe\"}\n";
                ::send(probe, line.data(), line.size(), MSG_NOSIGNAL);
                askedAt = Clock::now();
                ++asked;
            }
            // Only the scheduler's update is timed; the socket work below stays out of the tick
            // figures.
            const auto tickStart = Clock::now();
            director->getScheduler()->update(1.0f / 60);
            ticks.push_back(millisecondsSince(tickStart));
            pollfd ready{probe, POLLIN, 0};
            // Drains what has arrived, then waits up to 1 ms for more, which also paces the loop.
            while (::poll(&ready, 1, 1) == 1) {
                char chunk[4096];
                const ssize_t n = ::recv(probe, chunk, sizeof(chunk), 0);
                if (n <= 0) break;
                received.append(chunk, static_cast<std::size_t>(n));
            }
            // A reply can arrive in pieces, so the text is kept until the whole marker is there;
            // its 7 characters, quotes included, are then erased with all before them.
            for (std::size_t at = received.find("\"probe\""); at != std::string::npos && asked > answered;
                 at = received.find("\"probe\"")) {
                received.erase(0, at + 7);
                waits.push_back(millisecondsSince(askedAt));
                ++answered;
            }
            if (closedAfter < 0 && !floodLeft.load()) {
                pollfd end{flood, POLLRDHUP, 0};
                // The zero timeout keeps this check from delaying ticks. Testing `revents` matters
                // because poll also returns 1 for a descriptor that is no longer open.
                if (::poll(&end, 1, 0) == 1 && (end.revents & (POLLRDHUP | POLLHUP)))
                    closedAfter = millisecondsSince(start);
            }
        }
        // Joined first, so the thread is done with the socket and `floodLeft` is final.
        flooder.join();
        if (!floodLeft.load()) ::close(flood);
        ::close(probe);
        console->stop();
        // The callback holds `command` by reference, so it has to go before the block ends.
        console->delCommand("sendrequest");

        std::sort(ticks.begin(), ticks.end());
        // An unanswered question adds no wait, so this figure needs the answered count beside it.
        const double worstWait = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
        std::printf("%d requests that are never read, %zu ticks in %.0f ms\n", lines, ticks.size(),
                    millisecondsSince(start));
        // The loop runs at least once, so there is a tick to index. With an even count this is the
        // upper middle one: index 2 of 4.
        std::printf("tick: median %.3f ms, worst %.1f ms\n", ticks[ticks.size() / 2], ticks.back());
        std::printf("the other client: %d of %d answered, worst wait %.1f ms\n", answered, asked, worstWait);
        if (closedAfter >= 0) {
            std::printf("the flooding connection was closed by the server after %.0f ms\n", closedAfter);
        } else {
            std::printf("the flooding connection was not closed by the server%s\n",
                        floodLeft.load() ? " (the client left after 10 s)" : "");
        }
    }
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so a folder that was never created
    // does no harm.
    std::filesystem::remove_all(folder, ignored);
    director->release();
    return 0;
}
