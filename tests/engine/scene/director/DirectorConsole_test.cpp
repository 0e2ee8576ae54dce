#include "core/base/Console.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "scene/director/Director.h"
#include "support/GLContext.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace stage2d {
namespace {

// The director's console commands through a real socket; the test thread is
// the engine thread and runs the passes of the application loop itself.
class DirectorConsoleTest : public test::GLContextTest {
protected:
    void SetUp() override {
        test::GLContextTest::SetUp();
        director = Director::getInstance();
        ASSERT_TRUE(director->getConsole()->listenOnTCP(0));
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(director->getConsole()->getListeningPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(command(""), "> ");
    }
    void TearDown() override {
        ::close(fd);
        if (Director::hasInstance()) director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Sends the line (when not empty) and reads up to the next prompt; the
    // deadline only ends a failing test.
    std::string command(const std::string& line) {
        if (!line.empty()) ::send(fd, (line + "\n").data(), line.size() + 1, MSG_NOSIGNAL);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.find("> ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[1024];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    Director* director = nullptr;
    int fd = -1;
};

TEST_F(DirectorConsoleTest, VersionAndDirectorControlEvenWhilePausedOrStopped) {
    EXPECT_EQ(command("version"), std::string(stage2dVersion()) + "\n> ");

    EXPECT_EQ(command("director pause"), "> ");
    director->mainLoop();  // the request runs at the start of the pass
    EXPECT_TRUE(director->isPaused());
    EXPECT_EQ(command("director resume"), "> ");
    director->mainLoop();
    EXPECT_FALSE(director->isPaused());

    EXPECT_EQ(command("director stop"), "> ");
    director->mainLoop();
    EXPECT_FALSE(director->isValid());
    EXPECT_EQ(command("director start"), "> ");
    director->mainLoop();
    EXPECT_TRUE(director->isValid());

    // Reports are taken on the engine thread: they arrive after a pass, with a prompt of their own.
    EXPECT_EQ(command("fps on"), "> ");
    director->mainLoop();
    EXPECT_TRUE(director->isDisplayStats());
    EXPECT_EQ(command("fps"), "> ");
    director->mainLoop();
    EXPECT_EQ(command(""), "FPS is: on\n> ");
    EXPECT_EQ(command("projection"), "> ");
    director->mainLoop();
    EXPECT_EQ(command(""), "Current projection: 3d\n> ");

    EXPECT_EQ(command("director end"), "> ");
    director->mainLoop();  // takes the request first, then serves the purge
    EXPECT_FALSE(Director::hasInstance());
}

}  // namespace
}  // namespace stage2d
