#include "core/base/Console.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/Scheduler.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/core/Configuration.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "support/DesignView.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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
        return readUntil("> ");
    }

    // A command whose reply is made by a request: one pass of the loop, then
    // the report up to its own prompt.
    std::string report(const std::string& line) {
        EXPECT_EQ(command(line), "> ");
        director->mainLoop();
        return command("");
    }

    std::string readUntil(const std::string& end) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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

    Director* director = nullptr;
    int fd = -1;
};

TEST_F(DirectorConsoleTest, VersionAndDirectorControlEvenWhilePausedOrStopped) {
    EXPECT_EQ(command("version"), std::string(stage2dVersion()) + "\n> ");

    EXPECT_EQ(command("director pause"), "> ");
    director->mainLoop();  // queued: it runs at the end of the pass's tick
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
    director->mainLoop();  // hears the control first, then serves the purge
    EXPECT_FALSE(Director::hasInstance());
}

// Queued work runs at a scheduler tick: none runs while the director is
// paused (it draws without ticking) or stopped (it does not draw). It ran at
// the start of every pass, so a report came back at once.
TEST_F(DirectorConsoleTest, QueuedWorkWaitsUntilTheDirectorIsResumedOrStarted) {
    Scheduler* scheduler = director->getScheduler();
    EXPECT_EQ(command("director pause"), "> ");
    director->mainLoop();
    ASSERT_TRUE(director->isPaused());
    EXPECT_EQ(command("texture"), "> ");
    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(scheduler->pendingEngineThreadFunctionCount(), 1u);  // the report waits
    EXPECT_EQ(command("director resume"), "> ");
    director->mainLoop();  // resumed at the start of the pass, the report made at its tick
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(command(""), director->getTextureCache()->getCachedTextureInfo() + "> ");

    EXPECT_EQ(command("director stop"), "> ");
    director->mainLoop();
    ASSERT_FALSE(director->isValid());
    EXPECT_EQ(command("fps on"), "> ");
    director->mainLoop();
    director->mainLoop();
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(scheduler->pendingEngineThreadFunctionCount(), 1u);
    EXPECT_EQ(command("director start"), "> ");
    director->mainLoop();
    EXPECT_TRUE(director->isValid());
    EXPECT_TRUE(director->isDisplayStats());
}

// A pause and the commands after it in one read are queued in one pass and
// taken in one tick: those behind the pause wait for the resume too.
TEST_F(DirectorConsoleTest, CommandsReadWithAPauseWaitForTheResume) {
    const std::string lines = "director pause\ntexture\nfps on\n";
    ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
    EXPECT_EQ(readUntil("> > > "), "> > > ");
    director->mainLoop();
    ASSERT_TRUE(director->isPaused());
    director->mainLoop();
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getScheduler()->pendingEngineThreadFunctionCount(), 2u);
    // The report is made before "fps on" makes the statistics' texture.
    const std::string textures = director->getTextureCache()->getCachedTextureInfo();
    EXPECT_EQ(command("director resume"), "> ");
    director->mainLoop();
    EXPECT_TRUE(director->isDisplayStats());
    EXPECT_EQ(command(""), textures + "> ");
}

// One client's commands take effect in the order sent, whatever the
// director's state when they arrive. The resume and the start acted at the
// start of the next pass, before a pause or a stop sent ahead of them in the
// same write, which then left the director paused or stopped; and work that
// waited behind a pause ran after work sent after the resume.
TEST_F(DirectorConsoleTest, OneClientsCommandsTakeEffectInTheOrderSent) {
    struct Case {
        bool pausedBefore;
        bool stoppedBefore;
        const char* lines;
        bool paused;
        bool valid;
        bool stats;
    };
    const Case cases[] = {
        {false, false, "director pause\ndirector resume\n", false, true, false},
        {false, false, "director stop\ndirector start\n", false, true, false},
        {false, false, "director pause\ndirector stop\ndirector start\n", true, true, false},
        {false, false, "director pause\nfps on\ndirector resume\nfps off\n", false, true, false},
        {false, false, "director stop\nfps on\ndirector start\nfps off\n", false, true, false},
        {false, false, "director pause\nfps on\ndirector resume\n", false, true, true},
        {true, false, "director resume\ndirector pause\ndirector resume\n", false, true, false},
        {true, false, "director resume\ndirector pause\n", true, true, false},
        {false, true, "director start\ndirector stop\ndirector start\n", false, true, false},
        {false, true, "director start\ndirector stop\n", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        if (c.pausedBefore) director->pause();
        if (c.stoppedBefore) director->stopAnimation();
        const std::string lines = c.lines;
        const auto commands = std::count(lines.begin(), lines.end(), '\n');
        std::string prompts;
        for (long i = 0; i < commands; ++i) prompts += "> ";
        ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
        ASSERT_EQ(readUntil(prompts), prompts);
        for (int pass = 0; pass < 3; ++pass) director->mainLoop();
        EXPECT_EQ(director->isPaused(), c.paused);
        EXPECT_EQ(director->isValid(), c.valid);
        EXPECT_EQ(director->isDisplayStats(), c.stats);
        EXPECT_EQ(director->getScheduler()->pendingEngineThreadFunctionCount(), 0u);
        director->resume();
        director->startAnimation();
        director->setDisplayStats(false);
    }
}

class DirectorConsoleWithViewTest : public DirectorConsoleTest {
protected:
    void SetUp() override {
        DirectorConsoleTest::SetUp();
        view = new test::DesignView();
        director->setOpenGLView(view);
        view->release();
    }
    test::DesignView* view = nullptr;
};

TEST_F(DirectorConsoleTest, ServerThreadAnswersAndTheLogRelay) {
    const std::string help = command("help");
    EXPECT_EQ(help.rfind("\nAvailable commands:\n", 0), 0u) << help;
    int listed = 0;
    for (const char* name : {"allocator", "config", "debugmsg", "director", "exit", "fileutils", "fps", "help",
                             "projection", "resolution", "scenegraph", "texture", "touch", "upload", "version"}) {
        EXPECT_NE(help.find(std::string("\t") + name), std::string::npos) << name;
        ++listed;
    }
    EXPECT_EQ(static_cast<int>(std::count(help.begin(), help.end(), '\n')) - 2, listed) << help;

    EXPECT_EQ(command("allocator"),
              "allocator diagnostics not available. CC_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in ccConfig\n> ");
    EXPECT_EQ(command("resolution help"),
              "Change or print the window resolution. Args: [-h | help | width height "
              "resolution_policy | ]\n> ");

    // Forwarding: off on a fresh console; "on" alone switches on, any other
    // text that selects on or off switches off.
    struct Case {
        const char* line;
        const char* state;
    };
    for (const Case& c : {Case{"debugmsg", "off"}, Case{"debugmsg on", "on"}, Case{"debugmsg on now", "off"},
                          Case{"debugmsg on", "on"}, Case{"debugmsg off", "off"}, Case{"debugmsg on", "on"}}) {
        EXPECT_EQ(command(c.line), c.line == std::string("debugmsg") ? "Debug message is: off\n> " : "> ") << c.line;
        EXPECT_EQ(command("debugmsg"), std::string("Debug message is: ") + c.state + "\n> ") << c.line;
    }
    // A logged line reaches the client through the relay the director's console installed.
    log("relayed %d", 42);
    EXPECT_EQ(readUntil("relayed 42\n"), "relayed 42\n");
    EXPECT_EQ(command("debugmsg off"), "> ");
}

TEST_F(DirectorConsoleTest, UploadsLandInTheWritableFolderSetAfterTheDirectorWasMade) {
    // The application sets its writable folder once the director exists.
    test::ScratchFolder folder;
    FileUtils* files = FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    files->setWritablePath(folder.path().string() + "/");
    EXPECT_EQ(command("upload uploaded.txt aGk="), "> ");
    files->setWritablePath(writable);
    EXPECT_EQ(test::readFile(folder.file("uploaded.txt")), "hi");
}

TEST_F(DirectorConsoleTest, EngineReportsArriveAfterAPassWithTheirOwnPrompt) {
    EXPECT_EQ(report("config"), Configuration::getInstance()->getInfo() + "> ");
    EXPECT_EQ(report("texture"), director->getTextureCache()->getCachedTextureInfo() + "> ");

    FileUtils* files = FileUtils::getInstance();
    files->fullPathForFilename("no-such-file-for-the-console.png");
    const std::string fileReport = report("fileutils");
    EXPECT_EQ(fileReport.rfind("\nSearch Paths:\n", 0), 0u) << fileReport;
    EXPECT_NE(fileReport.find("\nWritable Path:\n" + files->getWritablePath() + "\n\nFull Path Cache:\n"),
              std::string::npos)
        << fileReport;
    EXPECT_EQ(command("fileutils flush"), "> ");
    director->mainLoop();
    EXPECT_TRUE(files->getFullPathCache().empty());

    EXPECT_EQ(report("scenegraph"), "\nTotal Nodes: 0\n> ");  // nothing runs yet
    Scene* scene = Scene::create();
    Node* first = Node::create();
    Node* grandchild = Node::create();
    Node* second = Node::create();
    first->addChild(grandchild);
    scene->addChild(first);
    scene->addChild(second);
    director->runWithScene(scene);
    director->mainLoop();
    const std::string expected = "\n " + scene->getDescription() + "\n- " +
                                 scene->getDefaultCamera()->getDescription() + "\n- " + first->getDescription() +
                                 "\n-- " + grandchild->getDescription() + "\n- " + second->getDescription() +
                                 "\nTotal Nodes: 5\n> ";
    EXPECT_EQ(report("scenegraph"), expected);
}

TEST_F(DirectorConsoleWithViewTest, ResolutionReportAndChange) {
    const char* report960 =
        "Window Size:\n\t960 x 640 (points)\n\t960 x 640 (pixels)\n\t960 x 640 (design resolution)\n"
        "Resolution Policy: 2\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 960 x 640\n> ";
    EXPECT_EQ(report("resolution"), report960);

    EXPECT_EQ(command("resolution 800"), "> ");  // asks for 800 x 0, which the view ignores
    director->mainLoop();
    EXPECT_EQ(view->getDesignResolutionSize(), Size(960, 640));

    EXPECT_EQ(command("resolution 480 320 0"), "> ");
    EXPECT_EQ(view->getDesignResolutionSize(), Size(960, 640));  // not before the pass
    director->mainLoop();
    EXPECT_EQ(view->getDesignResolutionSize(), Size(480, 320));
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(report("resolution"),
              "Window Size:\n\t480 x 320 (points)\n\t480 x 320 (pixels)\n\t480 x 320 (design resolution)\n"
              "Resolution Policy: 0\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 480 x 320\n> ");
}

// Simulated touches reach a listener of the director's dispatcher through the view.
TEST_F(DirectorConsoleWithViewTest, TapsAndSwipesBecomeTouchEvents) {
    std::vector<std::string> events;
    auto* listener = EventListenerTouchOneByOne::create();
    auto record = [&events](const char* phase, Touch* touch) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d %g,%g", phase, touch->getID(), touch->getLocationInView().x,
                      touch->getLocationInView().y);
        events.emplace_back(line);
    };
    listener->touchBegan = [&](Touch* touch, Event*) {
        record("began", touch);
        return true;
    };
    listener->touchMoved = [&](Touch* touch, Event*) { record("moved", touch); };
    listener->touchEnded = [&](Touch* touch, Event*) { record("ended", touch); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    EXPECT_EQ(command("touch tap 10 20"), "> ");
    EXPECT_TRUE(events.empty());  // queued for the engine thread
    director->mainLoop();
    EXPECT_EQ(events, (std::vector<std::string>{"began 0 10,20", "ended 0 10,20"}));

    events.clear();
    EXPECT_EQ(command("touch swipe 0 0 10 5"), "> ");
    director->mainLoop();
    std::vector<std::string> swipe{"began 0 0,0"};
    for (int i = 1; i <= 9; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "moved 0 %g,%g", static_cast<float>(i), static_cast<float>(i) * 0.5f);
        swipe.emplace_back(line);
    }
    swipe.emplace_back("ended 0 10,5");
    EXPECT_EQ(events, swipe);

    events.clear();
    EXPECT_EQ(command("touch swipe 5 5 5 5"), "> ");
    director->mainLoop();
    EXPECT_EQ(events, (std::vector<std::string>{"began 0 5,5", "ended 0 5,5"}));

    // Bad arguments queue nothing; words that name no sub-command get only the prompt.
    events.clear();
    for (const char* line : {"touch tap 10", "touch tap 10 x", "touch tap 1 2 3", "touch swipe 0 0 10",
                             "touch swipe 0 0 10 5 6", "touch swipe 0 0 1e 5",
                             // Longer than any screen: float steps of 1 would never end it.
                             "touch swipe 0 0 100000000 0", "touch swipe -3e38 0 3e38 0"}) {
        EXPECT_EQ(command(line), "touch: invalid arguments.\n> ") << line;
    }
    for (const char* line : {"touch", "touch press 1 2", "director", "director jump"}) {
        EXPECT_EQ(command(line), "> ") << line;
    }
    director->mainLoop();
    EXPECT_TRUE(events.empty());
}

// Swipes sent faster than they are delivered: past a bound, more are refused
// with a reply (so a client cannot queue work without end), and each pass of
// the main loop delivers a bounded share of what waits, in order, so no pass
// is stopped by the moves of thousands of swipes.
TEST_F(DirectorConsoleWithViewTest, WaitingTouchesAreBoundedAndSpreadOverPasses) {
    std::string phases;  // one letter an event: b(egan), m(oved), e(nded)
    float lastX = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->touchBegan = [&](Touch*, Event*) {
        phases += 'b';
        return true;
    };
    listener->touchMoved = [&](Touch* touch, Event*) {
        phases += 'm';
        lastX = touch->getLocationInView().x;
    };
    listener->touchEnded = [&](Touch* touch, Event*) {
        phases += 'e';
        lastX = touch->getLocationInView().x;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    // 899 moves and two more events a swipe.
    const std::string swipe = "touch swipe 0 300 900 300";
    const char* refusal = "touch: too many simulated touches waiting.\n> ";
    int accepted = 0;
    std::string reply;
    for (int line = 0; line < 400; ++line) {
        reply = command(swipe);
        if (reply != "> ") break;
        ++accepted;
    }
    ASSERT_EQ(reply, refusal) << accepted << " swipes were accepted";
    ASSERT_GT(accepted, 1);

    const std::size_t total = static_cast<std::size_t>(accepted) * 901;
    director->mainLoop();
    EXPECT_GT(phases.size(), 0u);
    EXPECT_LT(phases.size(), total);
    std::size_t largestPass = phases.size();
    int passes = 1;
    while (phases.size() < total && passes < accepted * 901) {
        const std::size_t before = phases.size();
        director->mainLoop();
        ++passes;
        ASSERT_GT(phases.size(), before) << "a pass delivered nothing";
        largestPass = std::max(largestPass, phases.size() - before);
    }
    ASSERT_EQ(phases.size(), total);
    EXPECT_LT(largestPass, total);
    std::string one = "b" + std::string(899, 'm') + "e";
    std::string expected;
    for (int i = 0; i < accepted; ++i) expected += one;
    EXPECT_TRUE(phases == expected) << "events out of order";
    EXPECT_EQ(lastX, 900);

    // Delivered: the queue takes gestures again.
    phases.clear();
    EXPECT_EQ(command("touch tap 10 20"), "> ");
    director->mainLoop();
    EXPECT_EQ(phases, "be");
}

}  // namespace
}  // namespace stage2d
