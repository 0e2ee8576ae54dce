// The real player started with "-debugger": the file server and the console
// listen on the project's ports, a pushed file lands in the write folder, and
// the tool's "shutdownapp" ends the program with status 0. "main.lua" does
// not run (it would fail the program).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "TransferClient.h"
#include "app/player/PlayerRun.h"
#include "support/ScratchFolder.h"
#include "support/JoinedText.h"

namespace stage2d::test {
namespace {

// Runs the player on a second thread over a scratch project while the test thread acts as the
// development tool. Both ports come from binding to port 0 and reading back the system's choice,
// and they reach the player through config.json. Once both ports listen, the test pushes a file,
// asks the console for the version and requests shutdown, which lets the player's thread be
// joined. Status, log and written files are checked only after that.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether something listens on 127.0.0.1:port, read from the system's table
// (a connection would use up the file server's one accepted connection).
bool listensOnLoopback(int port) {
    char portHex[8];
    // The table prints ports as four upper-case hex digits with leading zeros, so 8080 must become
    // "1F90" and 80 "0050" to match.
    std::snprintf(portHex, sizeof(portHex), "%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local == std::string("0100007F:") + portHex) return true;
    }
    return false;
}

bool waitForListener(int port) {
    // 1200 attempts with 50 ms between them allow about 60 seconds for the player to start.
    for (int attempt = 0; attempt < 1200; ++attempt) {
        if (listensOnLoopback(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Returns a connected socket that the caller must close, or -1 after closing the failed one
// itself.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
    ::close(fd);
    return -1;
}

// What arrives on `fd` until `needle` is in it or the peer goes quiet.
std::string readUntil(int fd, const std::string& needle) {
    std::string received;
    // The search covers everything received so far, so a needle split across two reads is still
    // found.
    while (received.find(needle) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        // The 30 seconds apply to each wait, not to the whole call, and start again after every
        // chunk. A timeout (0) and an error (-1) both end the loop, and the caller gets whatever
        // had arrived.
        if (::poll(&ready, 1, 30000) != 1) break;
        char chunk[512];
        const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
        if (got <= 0) break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received;
}

TEST(DebuggerPlayer, ListensTakesAPushedFileAnswersTheConsoleAndShutsDownOnRequest) {
    ScratchFolder scratch;
    const int consolePort = freePort();
    const int uploadPort = freePort();
    scratch.write("project/config.json",
                  "{\"init_cfg\":{\"width\":960,\"height\":640,\"consolePort\":" + std::to_string(consolePort) +
                      ",\"uploadPort\":" + std::to_string(uploadPort) + "}}");
    scratch.write("project/main.lua", "error('main.lua must not run under the debugger')\n");
    // The player's thread writes this through a reference, so it must outlive the thread and may
    // be read only after join().
    PlayerOutcome outcome;
    std::thread player([&] { outcome = runPlayer(scratch, joined({"'", scratch.file("project"), "' -debugger codeide"})); });

    const bool listening = waitForListener(uploadPort) && waitForListener(consolePort);
    // Only EXPECT checks are used in this block: an ASSERT would return from the test with the
    // thread still joinable, and destroying such a thread terminates the program.
    if (listening) {
        TransferClient client(uploadPort);
        EXPECT_TRUE(client.sendPart("src/pushed.lua", "return 42\n"));
        const TransferResult result = client.readResult();
        EXPECT_TRUE(result.received);
        EXPECT_EQ(result.result, 0);

        const int console = connectTo(consolePort);
        EXPECT_GE(console, 0);
        const std::string request = "sendrequest {\"cmd\":\"getversion\",\"seq\":7}\n";
        ::send(console, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string reply =
            std::string("\x01") + "62:" + R"({"cmd":"getversion","seq":7,"body":{"version":"2.0"},"code":0})";
        // Searched for rather than compared, so other console output around the frame does no
        // harm.
        EXPECT_NE(readUntil(console, reply).find(reply), std::string::npos);
        const std::string shutdown = "sendrequest {\"cmd\":\"shutdownapp\"}\n";
        ::send(console, shutdown.data(), shutdown.size(), MSG_NOSIGNAL);
        ::close(console);
    }
    player.join();
    ASSERT_TRUE(listening) << outcome.log;
    EXPECT_EQ(outcome.status, 0) << outcome.log;
    // This line reports the upload port, not the console port, despite its prefix; the two spaces
    // after "on" are part of the match.
    EXPECT_NE(outcome.log.find("Console: listening on  127.0.0.1 : " + std::to_string(uploadPort)), std::string::npos)
        << outcome.log;
    EXPECT_EQ(outcome.log.find("main.lua must not run"), std::string::npos) << outcome.log;
    std::string pushed;
    // The scratch folder is searched because the player, not this test, decides where its write
    // folder lies; the check below fixes only the end of the path.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
        if (entry.path().filename() == "pushed.lua") pushed = entry.path().string();
    }
    ASSERT_FALSE(pushed.empty()) << outcome.log;
    EXPECT_NE(pushed.find("/debugruntime/src/pushed.lua"), std::string::npos) << pushed;
    EXPECT_EQ(readFile(pushed), "return 42\n");
}

}  // namespace
}  // namespace stage2d::test
