// The task service with real programs (small shell scripts the tests write):
// output, result codes, the completion event, interruption and arguments.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/PlayerTaskService.h"
#include "app/shell/TaskRunner.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "support/ScratchFolder.h"

namespace stage2d::player {
namespace {

class PlayerTaskTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance()->getEventDispatcher()->setEnabled(true); }

    std::string script(const std::string& name, const std::string& body) {
        const std::string path = scratch.file(name);
        scratch.write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Counts the completion events of `name`.
    void listen(const std::string& name) {
        auto* listener = EventListenerCustom::create(name, [this, name](EventCustom* event) {
            EXPECT_EQ(event->getEventName(), name);
            ++events[name];
        });
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        listened.push_back(name);
    }

    // Frames of 1/60 s until the task completes (the program's own time is
    // real: a bounded number of short waits between frames).
    void runFramesUntilCompleted(PlayerTask* task) {
        for (int i = 0; i < 3000 && !task->isCompleted(); ++i) {
            Director::getInstance()->getScheduler()->update(1.0f / 60);
            if (!task->isCompleted()) ::usleep(2000);
        }
    }

    void TearDown() override {
        for (const std::string& name : listened)
            Director::getInstance()->getEventDispatcher()->removeCustomEventListeners(name);
    }

    test::ScratchFolder scratch;
    std::map<std::string, int> events;
    std::vector<std::string> listened;
};

TEST(TaskArguments, SplitAtEverySingleBlank) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"a  b", {"a", "", "b"}},
        {"", {""}},
        {"one", {"one"}},
        {" x ", {"", "x", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitTaskArguments(c.text), c.arguments) << c.text;
}

TEST_F(PlayerTaskTest, AMegabyteOfOutputArrivesWholeAndTheEventComesOnce) {
    PlayerTaskServiceLinux tasks;
    const std::string path = script("big.sh", "head -c 1048576 /dev/zero | tr '\\000' x; exit 3");
    PlayerTask* task = tasks.createTask("big", path, "");
    listen("big");
    EXPECT_TRUE(task->isIdle());
    EXPECT_TRUE(task->run());
    EXPECT_TRUE(task->isRunning());
    EXPECT_FALSE(task->run());
    runFramesUntilCompleted(task);
    ASSERT_TRUE(task->isCompleted());
    EXPECT_EQ(task->getOutput(), std::string(1048576, 'x'));
    EXPECT_EQ(task->getResultCode(), 3);
    EXPECT_GT(task->getLifetime(), 0.0f);
    EXPECT_FALSE(task->run());
    // Later frames do not complete it again.
    Director::getInstance()->getScheduler()->update(1.0f / 60);
    task->stop();
    EXPECT_EQ(events["big"], 1);
}

TEST_F(PlayerTaskTest, ArgumentsReachTheProgramAsSplit) {
    PlayerTaskServiceLinux tasks;
    const std::string path = script("args.sh", "printf '%s:' \"$#\"; for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    struct Case {
        const char* arguments;
        const char* output;
    };
    const Case cases[] = {{"a  b", "3:[a][][b]"}, {"", "1:[]"}, {"x y", "2:[x][y]"}};
    for (const Case& c : cases) {
        PlayerTask* task = tasks.createTask("args", path, c.arguments);
        ASSERT_TRUE(task->run());
        runFramesUntilCompleted(task);
        EXPECT_EQ(task->getOutput(), c.output) << c.arguments;
    }
}

TEST_F(PlayerTaskTest, AProgramThatCannotStartCompletesWith127AndRaisesItsEvent) {
    PlayerTaskServiceLinux tasks;
    listen("missing");
    PlayerTask* task = tasks.createTask("missing", scratch.file("no-such-program"), "");
    ASSERT_TRUE(task->run());
    runFramesUntilCompleted(task);
    ASSERT_TRUE(task->isCompleted());
    EXPECT_EQ(task->getResultCode(), TaskRunner::kLaunchFailed);
    EXPECT_EQ(events["missing"], 1);
}

TEST_F(PlayerTaskTest, RemovingARunningTaskInterruptsItAndRaisesTheEvent) {
    PlayerTaskServiceLinux tasks;
    listen("sleeper");
    // The child of the script is interrupted too (the task's process group).
    const std::string path = script("sleep.sh", "echo started; sleep 30; echo never");
    PlayerTask* task = tasks.createTask("sleeper", path, "");
    task->retain();
    ASSERT_TRUE(task->run());
    Director::getInstance()->getScheduler()->update(1.0f / 60);
    tasks.removeTask("sleeper");
    EXPECT_EQ(tasks.getTask("sleeper"), nullptr);
    EXPECT_TRUE(task->isCompleted());
    // Completed before the program's end: result 0, no output yet.
    EXPECT_EQ(task->getResultCode(), 0);
    EXPECT_EQ(task->getOutput(), "");
    EXPECT_EQ(events["sleeper"], 1);
    // No later frame touches it.
    Director::getInstance()->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(events["sleeper"], 1);
    task->release();
}

// Whether `pid` is still a process of its own, not yet reaped (a zombie
// counts: it is not reaped yet either).
bool exists(pid_t pid) { return ::kill(pid, 0) == 0; }

bool isZombieOrGone(pid_t pid) {
    const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// A program that ignores the interrupt (its children inherit that) and
// notes its pid; it runs until `release` exists, when one is given.
std::string stubbornBody(const std::string& pidFile, const std::string& release) {
    return "trap '' TERM; echo $$ >'" + pidFile + "'; " +
           (release.empty() ? std::string("while :; do sleep 1; done")
                            : "while [ ! -e '" + release + "' ]; do sleep 0.01; done");
}

// Polls (the program's own time is real) until `done`; the bound only guards a failure.
template <typename Done>
void pollUntil(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) ::usleep(5000);
}

class StubbornTaskTest : public PlayerTaskTest {
protected:
    void TearDown() override {
        TaskRunner::setInterruptGrace(std::chrono::seconds(2));
        PlayerTaskTest::TearDown();
    }
    pid_t startedPid(PlayerTask* task) {
        const std::string pidFile = scratch.file("pid");
        pollUntil([&] {
            const std::string text = test::readFile(pidFile);
            return !text.empty() && text.back() == '\n';
        });
        EXPECT_TRUE(task->isRunning());
        const std::string text = test::readFile(pidFile);
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }
};

TEST_F(StubbornTaskTest, StopsAtOnceWithoutWaitingForAProgramThatIgnoresTheInterrupt) {
    // A grace far beyond the test: only the program's own end can end it.
    TaskRunner::setInterruptGrace(std::chrono::hours(1));
    struct Case {
        const char* name;
        std::function<void(PlayerTaskServiceLinux&, PlayerTask*)> stop;
        // A replaced task goes with its last reference, so nothing else may hold it.
        bool held;
    };
    const Case cases[] = {
        {"stop", [](PlayerTaskServiceLinux&, PlayerTask* task) { task->stop(); }, true},
        {"removeTask", [](PlayerTaskServiceLinux& tasks, PlayerTask*) { tasks.removeTask("stubborn"); }, true},
        {"replaced",
         [](PlayerTaskServiceLinux& tasks, PlayerTask*) {
             tasks.createTask("stubborn", "/bin/true", "");
             // The autorelease pool held the old task too.
             PoolManager::getInstance()->getCurrentPool()->clear();
         },
         false},
    };
    listen("stubborn");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const std::string release = scratch.file(std::string("release-") + c.name);
        ::unlink(scratch.file("pid").c_str());
        PlayerTaskServiceLinux tasks;
        PlayerTask* task =
            tasks.createTask("stubborn", script("stubborn.sh", stubbornBody(scratch.file("pid"), release)), "");
        if (c.held) task->retain();
        ASSERT_TRUE(task->run());
        const pid_t pid = startedPid(task);
        ASSERT_GT(pid, 0);

        c.stop(tasks, task);
        if (c.held) {
            EXPECT_TRUE(task->isCompleted());
            EXPECT_EQ(task->getResultCode(), 0);
            EXPECT_EQ(task->getOutput(), "");
        }
        EXPECT_EQ(events["stubborn"], 1);
        // Returned while the program still runs.
        EXPECT_FALSE(isZombieOrGone(pid));

        // Once it ends by itself it is reaped without the main thread.
        scratch.write(std::string("release-") + c.name, "");
        pollUntil([&] { return !exists(pid); });
        EXPECT_FALSE(exists(pid));
        Director::getInstance()->getScheduler()->update(1.0f / 60);
        EXPECT_EQ(events["stubborn"], 1);
        if (c.held) task->release();
    }
}

TEST_F(StubbornTaskTest, AProgramStillGoingAfterTheGraceIsKilledAndReaped) {
    TaskRunner::setInterruptGrace(std::chrono::milliseconds(0));
    PlayerTaskServiceLinux tasks;
    PlayerTask* task = tasks.createTask("stubborn", script("stubborn.sh", stubbornBody(scratch.file("pid"), "")), "");
    ASSERT_TRUE(task->run());
    const pid_t pid = startedPid(task);
    ASSERT_GT(pid, 0);
    task->stop();
    EXPECT_TRUE(task->isCompleted());
    pollUntil([&] { return !exists(pid); });
    EXPECT_FALSE(exists(pid));
}

// The player exits (its task service goes with it) while a program that
// ignores the interrupt runs: the program is interrupted, given the grace,
// killed and reaped before the process is gone. The player is a child
// process here, so that its exit is real.
TEST_F(StubbornTaskTest, NoProgramOutlivesThePlayer) {
    // Short: this test need not wait long for the kill.
    TaskRunner::setInterruptGrace(std::chrono::milliseconds(200));
    const std::string pidFile = scratch.file("pid");
    const std::string path = script("stubborn.sh", stubbornBody(pidFile, ""));
    const pid_t player = ::fork();
    if (player == 0) {
        {
            PlayerTaskServiceLinux tasks;
            PlayerTask* task = tasks.createTask("stubborn", path, "");
            task->run();
            // Once the program ignores the interrupt.
            pollUntil([&] {
                const std::string text = test::readFile(pidFile);
                return !text.empty() && text.back() == '\n';
            });
        }
        std::_Exit(0);
    }
    ASSERT_GT(player, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(player, &status, 0), player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = test::readFile(pidFile);
    ASSERT_FALSE(text.empty());
    const pid_t program = static_cast<pid_t>(std::stol(text));
    const bool outlived = exists(program);
    if (outlived) ::kill(-program, SIGKILL);  // leave nothing running
    EXPECT_FALSE(outlived);
}

TEST_F(PlayerTaskTest, CreatingUnderATakenNameReplacesTheTask) {
    PlayerTaskServiceLinux tasks;
    PlayerTask* first = tasks.createTask("same", "/bin/true", "");
    first->retain();
    PlayerTask* second = tasks.createTask("same", "/bin/false", "");
    EXPECT_EQ(tasks.getTask("same"), second);
    EXPECT_NE(first, second);
    first->release();
    ASSERT_TRUE(second->run());
    runFramesUntilCompleted(second);
    EXPECT_EQ(second->getResultCode(), 1);
}

}  // namespace
}  // namespace stage2d::player
