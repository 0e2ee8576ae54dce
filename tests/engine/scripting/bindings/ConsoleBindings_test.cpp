// The console's script commands through a real socket: a command added from a
// script runs its handler on the engine thread (the test thread, which runs
// the passes of the application loop itself) and answers through send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "core/base/Console.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scene/director/Director.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "support/GLContext.h"
#include "support/ScriptHarness.h"

namespace stage2d {
namespace {

// Each test plays both sides: fd is the client end of a real loopback connection, while L and
// director belong to the engine on the test thread. Commands written to fd are taken in by the
// console's server, but their script handlers wait until the test calls mainLoop.
class ConsoleBindingTest : public test::GLContextTest {
protected:
    void SetUp() override {
        test::GLContextTest::SetUp();
        director = Director::getInstance();
        // Has to come before the engine instance is fetched, since it applies to Lua stacks
        // created afterwards.
        useScriptInterfaceForNewStacks();
        engine = LuaEngine::getInstance();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        PoolManager::getInstance()->getCurrentPool()->clear();
        L = engine->getLuaStack()->getState();
        // Port 0 lets the system pick a free port, so the number must be asked for with
        // getListeningPort before connecting.
        ASSERT_TRUE(director->getConsole()->listenOnTCP(0));
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(director->getConsole()->getListeningPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // Waiting for the first prompt shows that the server has taken the connection, and uses
        // the prompt up so that later reads do not mistake it for the answer to a command.
        EXPECT_EQ(readUntil("> "), "> ");
    }
    void TearDown() override {
        ::close(fd);
        // The script engine and its handler manager go before the director, and the pool is
        // cleared last to release whatever the earlier steps left in it.
        ScriptEngineManager::destroyInstance();
        ScriptHandlerMgr::destroyInstance();
        setScriptRegistrations(nullptr);
        if (Director::hasInstance()) director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // "" or the error without its position.
    std::string run(const std::string& code) {
        std::string error;
        // The message is read before lua_settop drops it from the stack.
        if (luaL_dostring(L, code.c_str()) != LUA_OK) error = test::ScriptHarness::withoutPosition(lua_tostring(L, -1));
        lua_settop(L, 0);
        return error;
    }

    // The deadline only ends a failing test.
    std::string readUntil(const std::string& end) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Each poll waits at most 20 ms, so the deadline is looked at regularly even when nothing
        // arrives. A closed or failed connection ends the loop early. In either case the text so
        // far is returned, and it may also run past the end marker if one recv brought more.
        while (text.find(end) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[1024];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    std::string help(const char* name) {
        Console::Command command;
        // The "(none)" result tells an unknown command from a known one whose help is empty, as
        // with quiet below.
        return director->getConsole()->copyCommand(name, command) ? command.getHelp() : "(none)";
    }

    Director* director = nullptr;
    LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    int fd = -1;
};

TEST_F(ConsoleBindingTest, AScriptCommandRunsOnTheEngineThreadAndAnswersThroughSend) {
    // The answers are compared with rawequal because addCommand returns the console itself.
    // Passing 5 instead of a command table is accepted without an error as well.
    EXPECT_EQ(run(R"(
        local console = cc.Director:getInstance():getConsole()
        local function answer(fd, args)
          seen = (seen or "") .. args .. ";"
          console:send(fd, "hi " .. args .. "\n")
        end
        assert(rawequal(console:addCommand({name = "hello", help = "says hello"}, answer), console))
        assert(rawequal(console:addCommand({name = "quiet"}, function() end), console))
        assert(rawequal(console:addCommand(5, function() end), console))
    )"),
              "");
    EXPECT_EQ(help("hello"), "says hello");
    EXPECT_EQ(help("quiet"), "");

    ::send(fd, "hello world\n", 12, MSG_NOSIGNAL);
    // The server sends its prompt once it has taken the line, so exactly "> " means the command
    // was received and no answer has been written yet.
    EXPECT_EQ(readUntil("> "), "> ");
    // Nothing ran on the server's thread: the call waits for the next pass.
    EXPECT_EQ(run("assert(seen == nil)"), "");
    // One pass runs the queued handler. It gets only the text after the command name, so "hello
    // world" gives args "world" and the reply "hi world".
    director->mainLoop();
    EXPECT_EQ(readUntil("\n"), "hi world\n");
    EXPECT_EQ(run("assert(seen == 'world;', seen)"), "");

    // A command added again under its name replaces the first.
    EXPECT_EQ(run(R"(cc.Director:getInstance():getConsole():addCommand({name = "hello", help = "again"},
                       function(fd) seen = seen .. "second;" end))"),
              "");
    EXPECT_EQ(help("hello"), "again");
    ::send(fd, "hello\n", 6, MSG_NOSIGNAL);
    EXPECT_EQ(readUntil("> "), "> ");
    director->mainLoop();
    // Had the first handler run too, with empty args, it would have added a lone ";" to the list,
    // so the exact text proves that only the replacement ran.
    EXPECT_EQ(run("assert(seen == 'world;second;', seen)"), "");
}

// A command whose client left before it ran (queued while the director was
// paused) gets -1: the descriptor number may be the next client's by then.
TEST_F(ConsoleBindingTest, AScriptCommandWhoseClientLeftGetsNoDescriptor) {
    EXPECT_EQ(run(R"(
        cc.Director:getInstance():getConsole():addCommand({name = "who"}, function(fd, args) seen = fd end)
    )"),
              "");
    ::send(fd, "who\n", 4, MSG_NOSIGNAL);
    EXPECT_EQ(readUntil("> "), "> ");
    director->mainLoop();
    lua_getglobal(L, "seen");
    // The first round, with the client still connected, records which descriptor number the
    // handler sees; it is the server's end of the connection, not fd.
    const int serverSide = static_cast<int>(lua_tointeger(L, -1));
    lua_settop(L, 0);
    ASSERT_GE(serverSide, 0);

    // While paused, a pass of the main loop leaves the command queued, which gives the client time
    // to leave before the handler runs. Clearing seen makes the nil check below meaningful.
    director->pause();
    EXPECT_EQ(run("seen = nil"), "");
    ::send(fd, "who\n", 4, MSG_NOSIGNAL);
    EXPECT_EQ(readUntil("> "), "> ");
    director->mainLoop();
    EXPECT_EQ(run("assert(seen == nil)"), "");
    ::close(fd);
    // TearDown closes fd again, and -1 keeps that call from hitting a descriptor that has since
    // been given to something else.
    fd = -1;
    // The server sees the client go on one of its passes; the deadline only
    // ends a failing test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The wait is needed because close returns before the server has noticed. Resuming while the
    // connection is still registered could hand the handler the old number instead of -1.
    while (director->getConsole()->replyAddress(serverSide).connection != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    director->resume();
    director->mainLoop();
    EXPECT_EQ(run("assert(seen == -1, tostring(seen))"), "");
}

// Wrong counts and a wrong self raise errors, whereas unusable values with the right count, such
// as wait(-3) or send(-1, 'x'), are passed over silently.
TEST_F(ConsoleBindingTest, CountsAndValuesThatDoNothing) {
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"c:wait()", "cc.Console:wait has wrong number of arguments: 0, was expecting 1"},
        {"c:wait(0) c:wait(-3) c:wait('x')", ""},
        {"c:send(1)", "cc.Console:send has wrong number of arguments: 1, was expecting 2"},
        {"c:send(-1, 'x') c:send('x', 'y')", ""},
        {"c:addCommand({name = 'x'})", "cc.Console:addCommand has wrong number of arguments: 1, was expecting 2"},
        {"cc.Console.wait(nil, 1)", "error in function 'lua_stage2d_Console_wait'"},
    };
    for (const auto& c : cases) {
        const std::string error = run(std::string("local c = cc.Director:getInstance():getConsole() ") + c.code);
        // An empty expectation demands no error at all. It needs its own branch because find with
        // an empty string matches any text; the others look for a fragment, so the tail of the
        // message is left open.
        if (c.error[0] == '\0') {
            EXPECT_EQ(error, "") << c.code;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.code << ": " << error;
        }
    }
}

}  // namespace
}  // namespace stage2d
