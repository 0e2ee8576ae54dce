// The runtime on a director with a 960 x 640 view: the visible rectangle, the
// waiting screen and its play button, the console's "sendrequest" end to end,
// and the analytics event.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/runtime/ConnectWaitLayer.h"
#include "app/runtime/ConsoleCommand.h"
#include "app/runtime/FileServer.h"
#include "app/runtime/HTTPRequest.h"
#include "app/runtime/RuntimeEngine.h"
#include "app/runtime/VisibleRect.h"
#include "app/shell/ConfigParser.h"
#include "core/base/Console.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Sprite.h"
#include "support/DesignView.h"
#include "support/GLContext.h"
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"
#include "text/label/Label.h"

namespace stage2d::runtime {
namespace {

using test::DesignView;

class RuntimeSceneTest : public test::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        GL::invalidateStateCache();
        view = new DesignView();
        director = Director::getInstance();
        director->setOpenGLView(view);
        director->getEventDispatcher()->setEnabled(true);
        scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
    }
    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (Director::hasInstance()) Director::getInstance()->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        view->release();
        ConfigParser::purge();
    }
    // One touch through the view, phases at GL points (y up).
    void touch(void (GLView::*phase)(int, intptr_t[], float[], float[]), Vec2 at) {
        intptr_t id = 1;
        float x = at.x;
        float y = 640 - at.y;
        (view->*phase)(1, &id, &x, &y);
    }
    // A point of a node's content in the view's GL coordinates.
    Vec2 onScreen(Node* node, Vec2 local) const {
        const Vec2 world = node->convertToWorldSpace(local);
        const float scale = view->getScaleX();
        return Vec2(world.x * scale, world.y * view->getScaleY());
    }

    // Ticks the director's scheduler (where the console's requests run) and
    // reads what the client receives, until `expected` has come or the
    // connection ends; the bound only ends a failing test.
    std::string tickUntilReceived(int client, const std::string& expected) {
        std::string received;
        for (int round = 0; round < 2000 && received.find(expected) == std::string::npos; ++round) {
            director->getScheduler()->update(0.016f);
            pollfd ready{client, POLLIN, 0};
            if (::poll(&ready, 1, 10) == 1) {
                char chunk[512];
                const ssize_t got = ::recv(client, chunk, sizeof(chunk), 0);
                if (got <= 0) break;
                received.append(chunk, static_cast<std::size_t>(got));
            }
        }
        return received;
    }

    DesignView* view = nullptr;
    Director* director = nullptr;
    Scene* scene = nullptr;
};

TEST_F(RuntimeSceneTest, VisibleRectReadsTheViewsVisibleRectangle) {
    EXPECT_EQ(VisibleRect::getVisibleRect().size, Size(960, 640));
    EXPECT_EQ(VisibleRect::center(), Vec2(480, 320));
    EXPECT_EQ(VisibleRect::leftTop(), Vec2(0, 640));
    EXPECT_EQ(VisibleRect::rightBottom(), Vec2(960, 0));
    EXPECT_EQ(VisibleRect::left(), Vec2(0, 320));
    EXPECT_EQ(VisibleRect::right(), Vec2(960, 320));
    EXPECT_EQ(VisibleRect::top(), Vec2(480, 640));
    EXPECT_EQ(VisibleRect::bottom(), Vec2(480, 0));
    EXPECT_EQ(VisibleRect::rightTop(), Vec2(960, 640));
    EXPECT_EQ(VisibleRect::leftBottom(), Vec2(0, 0));
    view->setDesignResolutionSize(800, 1280, ResolutionPolicy::FIXED_HEIGHT);
    EXPECT_EQ(VisibleRect::center().y, 640);
}

TEST_F(RuntimeSceneTest, WaitingScreenShowsItsPicturesAddressAndStatusAndPlaysOnATapOfTheButton) {
    int plays = 0;
    auto* layer = new ConnectWaitLayer([&plays] { ++plays; });
    layer->autorelease();
    scene->addChild(layer);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(1280, 800));
    TextureCache* cache = director->getTextureCache();
    ASSERT_NE(cache->getTextureForKey("play_background"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("play_background")->getPixelsWide(), 1280);
    EXPECT_EQ(cache->getTextureForKey("play_background")->getPixelsHigh(), 800);
    ASSERT_NE(cache->getTextureForKey("play_enable"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("play_enable")->getPixelsHigh(), 544);
    ASSERT_NE(cache->getTextureForKey("shine"), nullptr);
    EXPECT_EQ(layer->getChildrenCount(), 6u);
    EXPECT_EQ(layer->getStatusLabel()->getString(), "waiting for debugger to connect ...");
    bool addressShown = false;
    for (Node* child : layer->getChildren()) {
        if (auto* label = dynamic_cast<Label*>(child)) addressShown |= label->getString().rfind("IP: ", 0) == 0;
    }
    EXPECT_TRUE(addressShown);
    Sprite* button = layer->getPlaySprite();
    EXPECT_EQ(button->getPosition(), Vec2(902, 400));

    // Begun outside: not claimed, so its end starts nothing.
    touch(&GLView::handleTouchesBegin, onScreen(button, Vec2(-20, -20)));
    touch(&GLView::handleTouchesEnd, onScreen(button, Vec2(200, 200)));
    EXPECT_EQ(plays, 0);
    // Begun on it, ended outside: nothing.
    touch(&GLView::handleTouchesBegin, onScreen(button, Vec2(200, 200)));
    touch(&GLView::handleTouchesEnd, onScreen(button, Vec2(600, 600)));
    EXPECT_EQ(plays, 0);
    // A tap on it plays once.
    touch(&GLView::handleTouchesBegin, onScreen(button, Vec2(200, 200)));
    touch(&GLView::handleTouchesEnd, onScreen(button, Vec2(210, 190)));
    EXPECT_EQ(plays, 1);

    // An address of any length shows whole (no fixed-size text buffer).
    const std::string longAddress(100, '7');
    ConfigParser::getInstance()->setBindAddress(longAddress);
    auto* second = new ConnectWaitLayer([] {});
    second->autorelease();
    bool longShown = false;
    for (Node* child : second->getChildren()) {
        if (auto* label = dynamic_cast<Label*>(child)) longShown |= label->getString() == "IP: " + longAddress;
    }
    EXPECT_TRUE(longShown);
    ConfigParser::getInstance()->setBindAddress("");

    // The status line follows the file being received.
    FileServer::getInstance()->setTransingFileName("src/app.lua");
    layer->update(0.016f);
    EXPECT_EQ(layer->getStatusLabel()->getString(), "src/app.lua");
    FileServer::getInstance()->setTransingFileName("");
}

TEST_F(RuntimeSceneTest, PortraitWaitingScreenUsesThePortraitPictureAndButtonPlace) {
    ConfigParser::getInstance()->readConfig();  // made first, so the next line is not read over
    scene->removeAllChildren();
    test::ScratchFolder scratch;
    scratch.write("config.json", R"({"init_cfg":{"isLandscape":false}})");
    ConfigParser::getInstance()->readConfig(scratch.file("config.json"));
    ASSERT_FALSE(ConfigParser::getInstance()->isLandscape());
    auto* layer = new ConnectWaitLayer([] {});
    layer->autorelease();
    scene->addChild(layer);
    EXPECT_EQ(view->getDesignResolutionSize().height, 1280);
    EXPECT_EQ(layer->getPlaySprite()->getPosition(), Vec2(400, 500));
}

// "sendrequest" through the director's real console: the request runs on the
// main thread (the scheduler's tick) and the framed reply reaches the client.
TEST_F(RuntimeSceneTest, SendRequestIsAnsweredOnTheConsoleConnection) {
    test::ScratchFolder scratch;
    FileServer server(scratch.file("write"));
    RuntimeEngine engine;
    ConsoleCommand command(engine, server);
    Console* console = director->getConsole();
    ASSERT_NE(console, nullptr);
    console->addCommand(Console::Command(
        "sendrequest", "send command to runtime.Args[json format]",
        [&command](int client, const std::string& argument) { command.onSendCommand(client, argument); }));
    ASSERT_TRUE(console->listenOnTCP(0));
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(console->getListeningPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const std::string line = "sendrequest {\"cmd\":\"getversion\",\"seq\":7}\n";
    ASSERT_EQ(::send(client, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));

    const std::string expected =
        std::string("\x01") + "62:" + R"({"cmd":"getversion","seq":7,"body":{"version":"2.0"},"code":0})";
    const std::string received = tickUntilReceived(client, expected);
    EXPECT_NE(received.find(expected), std::string::npos) << received;
    ::close(client);
    console->stop();
    console->delCommand("sendrequest");
}

// A client asks and leaves before the main thread answers; the next client
// gets the same descriptor number on the console's side. The first reply
// goes back on the first connection or nowhere, never to the second client.
TEST_F(RuntimeSceneTest, AReplyNeverReachesTheClientThatTookTheAskersDescriptor) {
    test::ScratchFolder scratch;
    FileServer server(scratch.file("write"));
    RuntimeEngine engine;
    ConsoleCommand command(engine, server);
    Console* console = director->getConsole();
    ASSERT_NE(console, nullptr);
    std::atomic<int> asker{-1};
    console->addCommand(Console::Command("sendrequest", "send command to runtime.Args[json format]",
                                         [&](int client, const std::string& argument) {
                                             command.onSendCommand(client, argument);
                                             asker.store(client);
                                         }));
    ASSERT_TRUE(console->listenOnTCP(0));
    const auto connect = [&] {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(console->getListeningPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return client;
    };
    // The console's thread runs the command; the bounds only guard a failure.
    const auto askAndAwait = [&](int client, const std::string& line) {
        asker.store(-1);
        EXPECT_EQ(::send(client, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
        for (int i = 0; i < 10000 && asker.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return asker.load();
    };

    const int first = connect();
    const int firstOnServer = askAndAwait(first, "sendrequest {\"cmd\":\"getversion\",\"seq\":1}\n");
    ASSERT_GE(firstOnServer, 0);
    ::close(first);
    for (int i = 0; i < 10000 && ::fcntl(firstOnServer, F_GETFD) != -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int second = connect();
    ASSERT_EQ(askAndAwait(second, "sendrequest {\"cmd\":\"getversion\",\"seq\":2}\n"), firstOnServer)
        << "the second client did not get the first one's descriptor number";

    const std::string secondReply = R"({"cmd":"getversion","seq":2,"body":{"version":"2.0"},"code":0})";
    const std::string received = tickUntilReceived(second, secondReply);
    EXPECT_NE(received.find(secondReply), std::string::npos) << received;
    EXPECT_EQ(received.find(R"("seq":1)"), std::string::npos) << received;
    ::close(second);
    console->stop();
    console->delCommand("sendrequest");
}

// A client that sends many requests and never reads the replies: the game
// thread never waits for it (the console's server sends the replies without
// blocking and closes that connection once its unread replies fill their
// bound), and other clients are still answered.
TEST_F(RuntimeSceneTest, AClientThatNeverReadsItsRepliesStallsNeitherTheGameNorOthers) {
    test::ScratchFolder scratch;
    FileServer server(scratch.file("write"));
    // "getfileinfo" lists every record: replies of about 17 KB.
    for (int i = 0; i < 500; ++i) server.addResFileInfo("src/file" + std::to_string(i) + ".lua", 1000 + i);
    RuntimeEngine engine;
    ConsoleCommand command(engine, server);
    Console* console = director->getConsole();
    ASSERT_NE(console, nullptr);
    console->addCommand(Console::Command(
        "sendrequest", "send command to runtime.Args[json format]",
        [&command](int client, const std::string& argument) { command.onSendCommand(client, argument); }));
    ASSERT_TRUE(console->listenOnTCP(0));
    const auto connect = [&](int receiveBuffer) {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(console->getListeningPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return client;
    };
    const int hog = connect(4096);
    std::string lines;
    // About 10 MB of replies: more than the system's buffers and the bound hold.
    for (int i = 0; i < 600; ++i) lines += "sendrequest {\"cmd\":\"getfileinfo\"}\n";
    ASSERT_EQ(::send(hog, lines.data(), lines.size(), 0), static_cast<ssize_t>(lines.size()));

    // Before, the game thread blocked in its send to the client; this resets
    // the connection after 20 s so that a failing test ends.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) return;
        rescued.store(true);
        const linger abort{1, 0};
        ::setsockopt(hog, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        ::close(hog);  // a reset: the blocked send fails
    });
    // Game ticks until the server has closed the connection (its end arrives
    // behind the bytes the client leaves unread).
    bool closedByServer = false;
    for (int round = 0; round < 4000 && !closedByServer && !rescued.load(); ++round) {
        director->getScheduler()->update(0.016f);
        pollfd end{hog, POLLRDHUP, 0};
        closedByServer = ::poll(&end, 1, 5) == 1 && (end.revents & (POLLRDHUP | POLLHUP));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    EXPECT_FALSE(rescued.load()) << "the game thread waited for a client that does not read";
    EXPECT_TRUE(closedByServer);
    if (!rescued.load()) ::close(hog);

    // Another client is answered as usual.
    const int other = connect(0);
    const std::string line = "sendrequest {\"cmd\":\"getversion\",\"seq\":7}\n";
    ASSERT_EQ(::send(other, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
    const std::string expected =
        std::string("\x01") + "62:" + R"({"cmd":"getversion","seq":7,"body":{"version":"2.0"},"code":0})";
    const std::string received = tickUntilReceived(other, expected);
    EXPECT_NE(received.find(expected), std::string::npos) << received;
    ::close(other);
    console->stop();
    console->delCommand("sendrequest");
}

// A request the console thread queued runs on the next tick; the object that
// queued it may be gone by then (the runtime ended in between).
TEST_F(RuntimeSceneTest, ARequestQueuedBeforeTheCommandObjectWentRunsNothing) {
    test::ScratchFolder scratch;
    FileServer server(scratch.file("write"));
    server.addResFileInfo("a.lua", 1);
    RuntimeEngine engine;
    auto* command = new ConsoleCommand(engine, server);
    int shutdowns = 0;
    command->setShutdown([&shutdowns] { ++shutdowns; });
    command->onSendCommand(-1, R"({"cmd":"getfileinfo"})");
    command->onSendCommand(-1, R"({"cmd":"shutdownapp"})");
    delete command;
    director->getScheduler()->update(0.016f);
    EXPECT_EQ(shutdowns, 0);
}

TEST_F(RuntimeSceneTest, TheLaunchEventPostsItsFieldsWhenTrackingIsOnAndAnEndpointIsSet) {
    test::ScratchFolder scratch;
    test::LoopbackServer server(scratch.path().string());
    RuntimeEngine engine;
    engine.setEventTrackingEnable(true);
    engine.setAnalyticsSettings(server.url("/echo"), "UA-TEST");
    HTTPRequest* request = engine.trackEvent("lua");
    ASSERT_NE(request, nullptr);
    request->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    for (int tick = 0; tick < 3000 && request->getReferenceCount() > 1; ++tick) {
        director->getScheduler()->update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(request->getState(), HTTPRequest::kCompleted);
    const std::string echo = request->getResponseString();
    const std::size_t body = echo.find(R"("body": "an=simulator&av=)");
    ASSERT_NE(body, std::string::npos) << echo;
    const std::string rest = echo.substr(body);
    EXPECT_NE(rest.find("&ea=lua&ec=mac&t=event&tid=UA-TEST&v=1&\""), std::string::npos) << rest;
    EXPECT_NE(rest.find("&cid="), std::string::npos) << rest;
    request->release();
}

}  // namespace
}  // namespace stage2d::runtime
