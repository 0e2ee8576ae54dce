#include "core/base/Console.h"

#include "foundation/base/Base64.h"
#include "support/ScratchFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace stage2d {
namespace {

// The write calls the process has made so far (the kernel's count).
long long writeCallsSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value) {
        if (key == "syscw:") return value;
    }
    return -1;
}

// A real client on the loopback interface.
class Client {
public:
    // `receiveBuffer` (bytes) shrinks what the system holds for a client
    // that does not read.
    explicit Client(int port, int receiveBuffer = 0) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Client() {
        if (_fd >= 0) ::close(_fd);
    }

    void send(const std::string& text) { ::send(_fd, text.data(), text.size(), MSG_NOSIGNAL); }
    void closeWrite() { ::shutdown(_fd, SHUT_WR); }
    // Closes the connection with a reset (no orderly end).
    void reset() {
        const linger abort{1, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        ::close(_fd);
        _fd = -1;
    }

    // Everything received until `prompts` prompts have arrived (or 20 s pass:
    // the deadline only ends a failing test).
    std::string readPrompts(int prompts = 1) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (countPrompts(text) < prompts && std::chrono::steady_clock::now() < deadline) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(_fd, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    // Whether the server closed the connection within 20 s (what it sent
    // before closing is skipped); a reset counts, as closing a socket with
    // unread input sends one.
    bool closedByServer() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::recv(_fd, buffer, sizeof(buffer), 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
            if (n < 0) return false;
        }
        return false;
    }

    bool connected = false;

private:
    static int countPrompts(const std::string& text) {
        int count = 0;
        for (std::size_t at = text.find("> "); at != std::string::npos; at = text.find("> ", at + 2)) ++count;
        return count;
    }
    int _fd = -1;
};

class ConsoleServerTest : public testing::Test {
protected:
    void SetUp() override {
        console = new Console();
        console->setUploadFolderSource([this] {
            ++folderQuestions;
            return uploadFolder;
        });
        ASSERT_TRUE(console->listenOnTCP(0));
        port = console->getListeningPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override { console->release(); }

    test::ScratchFolder scratch;
    // What the source answers; read on the server thread, written before any upload.
    std::string uploadFolder = scratch.path().string() + "/";
    std::atomic<int> folderQuestions{0};
    Console* console = nullptr;
    int port = 0;
};

TEST_F(ConsoleServerTest, CommandsAnswerThenPrompt) {
    Client client(port);
    ASSERT_TRUE(client.connected);
    EXPECT_EQ(client.readPrompts(), "> ");
    struct Case {
        std::string line;
        const char* expected;
    };
    const Case cases[] = {
        {"nonsense\n", "Unknown command. Type 'help' for options\n> "},
        {"\n", "Unknown command. Type 'help' for options\n> "},
        {std::string("\x01\xff\x00garbage\r\n", 12), "Unknown command. Type 'help' for options\n> "},
        {"upload\n", "upload: invalid args! Type 'help' for options\n> "},
    };
    for (const Case& c : cases) {
        client.send(c.line);
        EXPECT_EQ(client.readPrompts(), c.expected);
    }
    client.send("help\n");
    const std::string help = client.readPrompts();
    for (const char* name : {"\nAvailable commands:\n", "exit", "help", "upload"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

TEST_F(ConsoleServerTest, LongLinesAreRefusedAndTheClientKept) {
    Client client(port);
    client.readPrompts();
    client.send(std::string(3000, 'x') + "\nhelp\n");
    const std::string reply = client.readPrompts(2);
    EXPECT_EQ(reply.substr(0, 17), "Line too long!\n> ");
    EXPECT_NE(reply.find("Available commands"), std::string::npos);
}

TEST_F(ConsoleServerTest, ExitClosesOnlyThatClientAndStopEndsTheServer) {
    Client leaving(port), staying(port);
    leaving.readPrompts();
    staying.readPrompts();
    leaving.send("exit\n");
    EXPECT_TRUE(leaving.closedByServer());
    staying.send("nonsense\n");
    EXPECT_EQ(staying.readPrompts(), "Unknown command. Type 'help' for options\n> ");
    EXPECT_FALSE(console->listenOnTCP(0));  // already running
    console->stop();
    EXPECT_FALSE(console->isRunning());
    EXPECT_TRUE(staying.closedByServer());
}

// A client that stops in the middle of a line holds up neither the other
// clients nor the end of the server; its line runs once the rest arrives.
TEST_F(ConsoleServerTest, AHalfSentLineStallsNobody) {
    Client slow(port), other(port);
    slow.readPrompts();
    other.readPrompts();
    slow.send("nons");
    other.send("nonsense\n");
    EXPECT_EQ(other.readPrompts(), "Unknown command. Type 'help' for options\n> ");
    // An upload stopped in the middle of its data stalls nobody either.
    Client uploading(port);
    uploading.readPrompts();
    uploading.send("upload later.txt aGVs");
    other.send("nonsense\n");
    EXPECT_EQ(other.readPrompts(), "Unknown command. Type 'help' for options\n> ");
    slow.send("ense\n");
    EXPECT_EQ(slow.readPrompts(), "Unknown command. Type 'help' for options\n> ");
    uploading.send("bG8=\n");
    EXPECT_EQ(uploading.readPrompts(), "> ");
    EXPECT_EQ(test::readFile(scratch.file("later.txt")), "hello");

    slow.send("hel");
    uploading.send("upload never.txt aGVs");
    console->stop();
    EXPECT_FALSE(console->isRunning());
    EXPECT_TRUE(slow.closedByServer());
    EXPECT_FALSE(std::filesystem::exists(scratch.file("never.txt")));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".upload-"), std::string::npos) << entry.path();
    }
}

// Replies made on another thread go out through the server, and only to the
// connection that asked: not to a descriptor that is no client, and not to a
// client that connected later on the number of one that left.
TEST_F(ConsoleServerTest, RepliesMadeElsewhereReachOnlyTheConnectionThatAsked) {
    std::mutex mutex;
    std::vector<Console::ReplyAddress> askers;
    console->addCommand(Console::Command("later", "", [&](int fd, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        askers.push_back(console->replyAddress(fd));
    }));
    const auto lastAsker = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return askers.back();
    };

    auto first = std::make_unique<Client>(port);
    first->readPrompts();
    first->send("later\n");
    EXPECT_EQ(first->readPrompts(), "> ");
    const Console::ReplyAddress gone = lastAsker();
    ASSERT_GE(gone.fd, 0);
    first->send("exit\n");
    EXPECT_TRUE(first->closedByServer());
    first.reset();

    Client next(port);
    next.readPrompts();
    next.send("later\n");
    EXPECT_EQ(next.readPrompts(), "> ");
    const Console::ReplyAddress asking = lastAsker();
    EXPECT_EQ(asking.fd, gone.fd) << "the server reuses the lowest free descriptor";
    EXPECT_NE(asking.connection, gone.connection);

    // Another socket of the process, as a descriptor reused for something else would be.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    console->sendReplyLater(console->replyAddress(pair[0]), "not a client\n");
    console->sendReplyLater(gone, "for the client that left\n");
    console->sendReplyLater(asking, "report\n");
    EXPECT_EQ(next.readPrompts(), "report\n> ");
    char byte = 0;
    EXPECT_EQ(::recv(pair[1], &byte, 1, 0), -1);  // drained in the same pass: nothing was sent
    EXPECT_EQ(errno, EAGAIN);
    ::close(pair[0]);
    ::close(pair[1]);
}

// A client that sends commands and never reads their replies: the server
// sends without blocking, so the other clients and replies made elsewhere go
// on, and once that client's unread replies fill its bounded output the
// server closes it.
TEST_F(ConsoleServerTest, AClientThatNeverReadsHoldsUpNobodyAndIsClosed) {
    const std::string block(64 << 10, 'b');
    console->addCommand(Console::Command(
        "big", "", [&block](int fd, const std::string&) { Console::sendToConsole(fd, block.data(), block.size()); }));
    std::mutex mutex;
    Console::ReplyAddress asker;
    console->addCommand(Console::Command("later", "", [&](int fd, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        asker = console->replyAddress(fd);
    }));
    Client other(port);
    other.readPrompts();
    Client hog(port, 4096);
    // Far more replies than the system's buffers and the output's bound hold.
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += "big\n";
    hog.send(lines);

    other.send("nonsense\n");
    EXPECT_EQ(other.readPrompts(), "Unknown command. Type 'help' for options\n> ");
    other.send("later\n");
    EXPECT_EQ(other.readPrompts(), "> ");
    {
        std::lock_guard<std::mutex> lock(mutex);
        console->sendReplyLater(asker, "made elsewhere\n");
    }
    EXPECT_EQ(other.readPrompts(), "made elsewhere\n> ");
    EXPECT_TRUE(hog.closedByServer());
    other.send("nonsense\n");
    EXPECT_EQ(other.readPrompts(), "Unknown command. Type 'help' for options\n> ");
}

TEST_F(ConsoleServerTest, ClientsPastTheCapAreClosedAndTheOthersServed) {
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < Console::kMaxClients; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(clients.back()->connected);
        ASSERT_EQ(clients.back()->readPrompts(), "> ");
    }
    // Past the cap: accepted by the system, then closed by the server without a prompt.
    Client refused(port);
    ASSERT_TRUE(refused.connected);
    EXPECT_TRUE(refused.closedByServer());
    clients.front()->send("nonsense\n");
    EXPECT_EQ(clients.front()->readPrompts(), "Unknown command. Type 'help' for options\n> ");

    // A client that leaves makes room for another.
    clients.back()->send("exit\n");
    EXPECT_TRUE(clients.back()->closedByServer());
    clients.pop_back();
    Client next(port);
    ASSERT_TRUE(next.connected);
    EXPECT_EQ(next.readPrompts(), "> ");
}

TEST_F(ConsoleServerTest, TheFirstUploadFixesTheFolder) {
    const std::string first = uploadFolder;
    EXPECT_EQ(folderQuestions.load(), 0);  // not asked before an upload needs it
    Client client(port);
    client.readPrompts();
    client.send("upload one.txt aGk=\n");
    EXPECT_EQ(client.readPrompts(), "> ");
    EXPECT_EQ(folderQuestions.load(), 1);
    // A later change of the writable folder does not move the uploads.
    const std::string later = scratch.makeFolder("later");
    uploadFolder = later + "/";
    client.send("upload two.txt aGk=\n");
    EXPECT_EQ(client.readPrompts(), "> ");
    EXPECT_EQ(folderQuestions.load(), 1);
    EXPECT_EQ(test::readFile(first + "two.txt"), "hi");
    EXPECT_FALSE(std::filesystem::exists(later + "/two.txt"));
}

TEST_F(ConsoleServerTest, UploadsStayInTheFolderAndEndWithTheLineOrTheStream) {
    Client client(port);
    client.readPrompts();
    // "hello world" in base64, in two texts one after the other.
    client.send("upload greeting.txt aGVsbG8=IHdvcmxk\n");
    EXPECT_EQ(client.readPrompts(), "> ");
    EXPECT_EQ(test::readFile(scratch.file("greeting.txt")), "hello world");

    struct Case {
        const char* line;
        const char* reply;
    };
    const Case refused[] = {
        {"upload ../escape.txt aGk=\n", "upload: invalid file name!\n"},
        {"upload /etc/escape aGk=\n", "upload: invalid file name!\n"},
        {"upload .. aGk=\n", "can't create file!\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.line);
        client.send(c.line);
        const std::string reply = client.readPrompts(2);  // the rest of the line is read as a command
        EXPECT_EQ(reply.substr(0, std::strlen(c.reply)), c.reply);
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.path().parent_path() / "escape.txt"));

    // A symbolic link in the folder is replaced, never written through.
    const std::string outside = scratch.write("outside/target.txt", "untouched");
    std::filesystem::create_symlink(outside, scratch.file("link.txt"));
    client.send("upload link.txt aGk=\n");
    EXPECT_EQ(client.readPrompts(), "> ");
    EXPECT_EQ(test::readFile(outside), "untouched");
    EXPECT_FALSE(std::filesystem::is_symlink(scratch.file("link.txt")));
    EXPECT_EQ(test::readFile(scratch.file("link.txt")), "hi");

    // Data ends with a line feed or with the stream: a connection that ends in
    // the middle of the data leaves the groups received so far (an unfinished
    // last group is dropped), by a clean end or by a reset.
    struct Ending {
        const char* name;
        const char* data;
        const char* kept;
        bool reset;
    };
    for (const Ending& e : {Ending{"ended.txt", "aGVsbG8=aGVs", "hellohel", false},
                            Ending{"ended-mid-group.txt", "aGVsbG8=aG", "hello", false},
                            Ending{"reset.txt", "aGVsbG8=", "hello", true}}) {
        SCOPED_TRACE(e.name);
        Client partial(port);
        partial.readPrompts();
        partial.send(std::string("upload ") + e.name + " " + e.data);
        if (e.reset) {
            // Nothing answers a reset connection: the file's arrival is the sign.
            partial.reset();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!std::filesystem::exists(scratch.file(e.name)) && std::chrono::steady_clock::now() < deadline) {
                pollfd none{-1, 0, 0};
                ::poll(&none, 1, 5);
            }
        } else {
            // The server completes the file before it closes the connection.
            partial.closeWrite();
            EXPECT_TRUE(partial.closedByServer());
        }
        EXPECT_EQ(test::readFile(scratch.file(e.name)), e.kept);
    }
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".upload-"), std::string::npos) << entry.path();
    }
}

// Any name the folder takes is uploaded, up to the system's longest: the
// temporary file the data goes to first must fit that limit too, whatever
// the process and connection numbers.
TEST_F(ConsoleServerTest, ANameAsLongAsTheSystemTakesIsUploaded) {
    Client client(port);
    client.readPrompts();
    const long longest = ::pathconf(scratch.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 0);
    for (const std::size_t length : {std::size_t{250}, static_cast<std::size_t>(longest)}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".txt";
        client.send("upload " + name + " aGk=\n");
        EXPECT_EQ(client.readPrompts(), "> ");
        EXPECT_EQ(test::readFile(scratch.file(name)), "hi");
    }
}

TEST_F(ConsoleServerTest, AnUploadIsWrittenInLargeWrites) {
    // A mebibyte of data decodes to 349,526 groups of three bytes; writing each
    // group with its own system call made an upload crawl.
    std::string bytes(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
    char* encoded = nullptr;
    base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()),
                 &encoded);
    ASSERT_NE(encoded, nullptr);
    const std::string line = std::string("upload big.bin ") + encoded + "\n";
    std::free(encoded);
    Client client(port);
    client.readPrompts();
    const long long before = writeCallsSoFar();
    ASSERT_GE(before, 0);
    client.send(line);
    EXPECT_EQ(client.readPrompts(), "> ");
    // The whole process's count: the upload's writes and whatever else the
    // test made meanwhile stay far below one write per group.
    EXPECT_LT(writeCallsSoFar() - before, 1000);
    EXPECT_EQ(test::readFile(scratch.file("big.bin")), bytes);
}

}  // namespace
}  // namespace stage2d
