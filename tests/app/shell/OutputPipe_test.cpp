// The output pipe on a descriptor of the test's own (never the test's real
// standard output): nothing written is lost or blocks, characters split
// between chunks arrive whole, the log file gets every byte, and a failed
// redirection gives the earlier descriptor back.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/OutputPipe.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// A descriptor standing for standard output: writes to it land in a file.
struct FakeStream {
    explicit FakeStream(const std::string& path) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~FakeStream() { ::close(fd); }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int fd = -1;
};

std::string joined(OutputPipe& pipe) {
    std::string text;
    for (const std::string& chunk : pipe.takeText()) text += chunk;
    return text;
}

TEST(OutputPipe, WholeUtf8PrefixKeepsAnIncompleteLastCharacterBack) {
    struct Case {
        std::string bytes;
        std::size_t whole;
    };
    const Case cases[] = {
        {"abc", 3},
        {"ab\xE5", 2},
        {"ab\xE5\xB8", 2},
        {"ab\xE5\xB8\x85", 5},
        {"\xF0\x9F\x98", 0},
        {"\xF0\x9F\x98\x80", 4},
        {"a\xC3", 1},
        {"a\x85", 2},  // a stray continuation byte is not a start: passed on
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(OutputPipe::wholeUtf8Prefix(c.bytes), c.whole) << c.bytes;
}

TEST(OutputPipe, AMegabyteAtOnceNeitherBlocksNorLosesBytesAndTheLogHoldsIt) {
    test::ScratchFolder scratch;
    FakeStream stream(scratch.file("terminal"));
    OutputPipe pipe;
    pipe.setKeepText(true);
    ASSERT_TRUE(pipe.open({stream.fd}));
    ASSERT_TRUE(pipe.openLogFile(scratch.file("debug.log")));

    std::string megabyte;
    for (int i = 0; megabyte.size() < 1024 * 1024; ++i) megabyte += "line " + std::to_string(i) + " \xE5\xB8\x85\n";
    // Far more than the pipe holds, written before anyone reads on this thread.
    stream.write(megabyte);
    pipe.close();

    EXPECT_EQ(joined(pipe), megabyte);
    EXPECT_EQ(test::readFile(scratch.file("debug.log")), megabyte);
    // The earlier descriptor still got everything, and is back in place.
    stream.write("after\n");
    EXPECT_EQ(test::readFile(scratch.file("terminal")), megabyte + "after\n");
}

// At exit the redirection stays (what is written later, such as a leak
// report, still goes through): a sync delivers everything written so far and
// leaves the pipe reading; after echoToStandardError the echo goes where
// standard error went.
TEST(OutputPipe, SyncDeliversWhatWasWrittenAndKeepsTheRedirection) {
    test::ScratchFolder scratch;
    FakeStream errors(scratch.file("errors"));
    FakeStream output(scratch.file("terminal"));
    OutputPipe pipe;
    ASSERT_TRUE(pipe.openLogFile(scratch.file("debug.log")));
    // Two targets: the first stands for standard error (descriptor 2 is
    // never the test's own here), the second for standard output.
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(errors.fd, STDERR_FILENO), STDERR_FILENO);
    const bool opened = pipe.open({STDERR_FILENO, output.fd});
    std::string megabyte;
    for (int i = 0; megabyte.size() < 1024 * 1024; ++i) megabyte += "line " + std::to_string(i) + "\n";
    if (opened) {
        output.write(megabyte);
        pipe.sync();
    }
    const std::string loggedAtSync = test::readFile(scratch.file("debug.log"));
    const std::string echoedAtSync = test::readFile(scratch.file("terminal"));
    if (opened) {
        pipe.echoToStandardError();
        output.write("report\n");
        pipe.close();
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ASSERT_TRUE(opened);
    EXPECT_EQ(loggedAtSync, megabyte);
    EXPECT_EQ(echoedAtSync, megabyte);
    EXPECT_EQ(test::readFile(scratch.file("debug.log")), megabyte + "report\n");
    EXPECT_EQ(test::readFile(scratch.file("errors")), "report\n");
}

TEST(OutputPipe, CharactersSplitBetweenChunksArriveWhole) {
    test::ScratchFolder scratch;
    FakeStream stream(scratch.file("terminal"));
    OutputPipe pipe;
    pipe.setKeepText(true);
    ASSERT_TRUE(pipe.open({stream.fd}));
    // Three-byte characters only: a pipe's capacity (a power of two) is no
    // multiple of three, so the reader's full reads end inside characters.
    std::string text;
    while (text.size() < 512 * 1024) text += "\xE5\xB8\x85";
    stream.write(text);
    pipe.close();

    const std::vector<std::string> chunks = pipe.takeText();
    ASSERT_GT(chunks.size(), 1u);
    std::string joinedText;
    for (const std::string& chunk : chunks) {
        EXPECT_EQ(chunk.size() % 3, 0u);
        EXPECT_EQ(chunk.substr(0, 3), "\xE5\xB8\x85");
        joinedText += chunk;
    }
    EXPECT_EQ(joinedText, text);
}

TEST(OutputPipe, WithoutAConsoleNothingIsQueuedButTheLogIsWritten) {
    test::ScratchFolder scratch;
    FakeStream stream(scratch.file("terminal"));
    OutputPipe pipe;
    ASSERT_TRUE(pipe.openLogFile(scratch.file("debug.log")));
    ASSERT_TRUE(pipe.open({stream.fd}));
    stream.write("to the log\n");
    pipe.close();
    EXPECT_TRUE(pipe.takeText().empty());
    EXPECT_EQ(test::readFile(scratch.file("debug.log")), "to the log\n");
}

TEST(OutputPipe, AFailedRedirectionGivesTheEarlierDescriptorsBack) {
    test::ScratchFolder scratch;
    FakeStream stream(scratch.file("terminal"));
    OutputPipe pipe;
    // The second target is beyond any descriptor table: its duplication fails.
    EXPECT_FALSE(pipe.open({stream.fd, 1 << 24}));
    EXPECT_FALSE(pipe.isOpen());
    stream.write("still here\n");
    EXPECT_EQ(test::readFile(scratch.file("terminal")), "still here\n");
}

// With the descriptor table nearly full, opening fails part way (the second
// pipe, or the copy of the target's descriptor) and gives back every
// descriptor it took. Runs in a child process, whose limit it lowers.
TEST(OutputPipe, AnOpenThatRunsOutOfDescriptorsLeavesNoneBehind) {
    enum Outcome { kClean = 0, kOpened = 1, kLeaked = 2, kSetUp = 3 };
    const struct {
        int freeDescriptors;
        const char* failing;
    } cases[] = {{2, "the second pipe"}, {4, "the copy of the target"}};
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet < 0 || ::dup2(quiet, 2) != 2) ::_exit(kSetUp);  // perror's line goes nowhere
            ::close(quiet);
            // The lowest free descriptor numbers; the limit leaves exactly these.
            std::vector<int> free;
            for (int i = 0; i < c.freeDescriptors; ++i) free.push_back(::fcntl(0, F_DUPFD, 0));
            for (int fd : free) ::close(fd);
            rlimit limit{};
            if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(kSetUp);
            limit.rlim_cur = static_cast<rlim_t>(free.back() + 1);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(kSetUp);
            OutputPipe pipe;
            if (pipe.open({2})) ::_exit(kOpened);
            for (int fd : free) {
                if (::fcntl(0, F_DUPFD, 0) != fd) ::_exit(kLeaked);
            }
            ::_exit(kClean);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.failing;
        EXPECT_EQ(WEXITSTATUS(status), kClean) << c.freeDescriptors << " free, failing at " << c.failing;
    }
}

// Children that inherited standard error and keep writing to it while its
// echo goes to a slow terminal keep the pipe full: closing drains what was
// there when it began and returns, rather than chasing the writers until
// they stop (here after 64 MB; their writes during the close measure it).
TEST(OutputPipe, CloseDoesNotChaseWritersThatKeepThePipeFull) {
    int terminal[2];
    ASSERT_EQ(::pipe2(terminal, O_CLOEXEC), 0);
    std::thread slowTerminal([fd = terminal[0]] {
        char piece[512];
        while (::read(fd, piece, sizeof(piece)) > 0) {}
    });
    OutputPipe pipe;
    ASSERT_TRUE(pipe.open({terminal[1]}));
    constexpr std::size_t kWritersStopAt = 64u << 20;
    std::atomic<bool> closed{false};
    std::atomic<std::size_t> written{0};
    std::vector<std::thread> children;
    for (int i = 0; i < 4; ++i) {
        children.emplace_back([&, fd = terminal[1]] {
            // A write caught by the close ends in EPIPE here, not in the signal.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const std::string chunk(4096, 'y');
            while (!closed.load() && written.load() < kWritersStopAt) {
                const ssize_t n = ::write(fd, chunk.data(), chunk.size());
                if (n > 0) written += static_cast<std::size_t>(n);
            }
        });
    }
    while (written.load() < (1u << 20)) std::this_thread::yield();
    const std::size_t before = written.load();
    pipe.close();
    const std::size_t duringClose = written.load() - before;
    closed.store(true);
    for (std::thread& child : children) child.join();
    EXPECT_FALSE(pipe.isOpen());
    EXPECT_LT(duringClose, 4u << 20);
    ::close(terminal[1]);
    slowTerminal.join();
    ::close(terminal[0]);
}

TEST(OutputPipe, ALogFileThatCannotBeOpenedIsRefused) {
    test::ScratchFolder scratch;
    OutputPipe pipe;
    EXPECT_FALSE(pipe.openLogFile(scratch.file("no/such/folder/debug.log")));
}

}  // namespace
}  // namespace stage2d
