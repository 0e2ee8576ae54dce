// The output pipe on a descriptor of the test's own (never the test's real
// standard output): nothing written is lost or blocks, characters split
// between chunks arrive whole, the log file gets every byte, and a failed
// redirection gives the earlier descriptor back.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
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

TEST(OutputPipe, ALogFileThatCannotBeOpenedIsRefused) {
    test::ScratchFolder scratch;
    OutputPipe pipe;
    EXPECT_FALSE(pipe.openLogFile(scratch.file("no/such/folder/debug.log")));
}

}  // namespace
}  // namespace stage2d
