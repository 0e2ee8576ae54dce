/*
 * Drives a scheduler from the test's own thread in steps of about a millisecond, so work queued on
 * it runs there between checks. The fetch uses a blocking socket instead and ticks no scheduler
 * while it waits.
 */
#include "NetworkTestSupport.h"

#include "core/base/Scheduler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace stage2d::test {

bool pumpUntil(Scheduler& scheduler, const std::function<bool()>& condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds succeeds without a
        // tick, even with zero seconds.
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        scheduler.update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pumpFor(Scheduler& scheduler, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        scheduler.update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string fetchNow(const LoopbackServer& server, const std::string& path) {
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a closed peer into a failed send; SIGPIPE would otherwise end the
        // test process.
        if (::send(socketFd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Reads until the server closes the connection; there is no timeout.
            for (ssize_t got; (got = ::recv(socketFd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
        }
    }
    ::close(socketFd);
    const auto body = answer.find("\r\n\r\n");
    // For "HTTP/1.0 200 OK\r\n\r\nhi" the find gives 15, and 19 onward is "hi". The status is not
    // checked.
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

bool pathExists(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a dangling one still counts.
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace stage2d::test
