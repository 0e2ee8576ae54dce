/*
 * Checks the parts of Console that need no running server: the command table and dispatch, the
 * help listing, the text helpers, sending to a descriptor, and the queue of forwarded log lines. A
 * connected socket pair takes the place of a client, so a test sends on one end and then compares
 * what arrived on the other. The log tests read the queue directly through tryTakeDebugStrings.
 * The prompt belongs to the whole process and not to one Console, so a test that changes it has to
 * put it back.
 */
#include "core/base/Console.h"

#include "foundation/base/Log.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

// A connected pair of sockets: the console writes to `console`, the test reads
// from `client`. SEQPACKET keeps each send call a record of its own.
struct SocketPair {
    // -1 marks an end that is not open, and the destructor skips it. A test that closes an end
    // itself must set it back to -1, or the number would be closed twice.
    int console = -1;
    int client = -1;
    explicit SocketPair(int type = SOCK_STREAM) {
        int fds[2];
        if (socketpair(AF_UNIX, type, 0, fds) == 0) {
            console = fds[0];
            client = fds[1];
        }
    }
    ~SocketPair() {
        if (console >= 0) close(console);
        if (client >= 0) close(client);
    }
    // Everything sent so far.
    std::string drain() const {
        // Never blocks: with MSG_DONTWAIT the loop ends as soon as nothing is waiting. That is
        // enough here because the sends happen on the same thread before the call.
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) out.append(buffer, n);
        return out;
    }
};

using Command = Console::Command;

TEST(ConsoleCommands, TheTableAddsReplacesInPlaceAndDeletes) {
    Console console;
    console.addCommand(Command("pause", "Pause the game", [](int, const std::string&) {}));
    Command* found = console.getCommand("pause");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getHelp(), "Pause the game");

    // This replacement has no callback. The record's callback is gone afterwards, which shows that
    // adding an existing name overwrites the record rather than merging into it.
    Command replacement("pause", "Pause it now");
    replacement.addSubCommand(Command("on", "switch on"));
    console.addCommand(replacement);
    EXPECT_EQ(console.getCommand("pause"), found);  // same record, new contents
    EXPECT_EQ(found->getHelp(), "Pause it now");
    EXPECT_FALSE(found->getCallback());
    ASSERT_NE(console.getSubCommand("pause", "on"), nullptr);

    // Adding a sub-command to an unknown name must not create the parent command.
    console.addSubCommand("missing", Command("x", "y"));
    EXPECT_EQ(console.getCommand("missing"), nullptr);
    EXPECT_EQ(console.getSubCommand("missing", "x"), nullptr);
    EXPECT_EQ(console.getSubCommand("pause", "off"), nullptr);

    console.addSubCommand("pause", Command("off", "switch off"));
    // The overloads taking a Command and those taking a name work on the same record: "toggle"
    // goes in through the pointer and is found by name, and "off" the other way round.
    console.addSubCommand(*found, Command("toggle", "flip"));
    EXPECT_NE(console.getSubCommand(*found, "off"), nullptr);
    EXPECT_NE(console.getSubCommand("pause", "toggle"), nullptr);

    // Deleting names that do not exist changes nothing. Of "on", "off" and "toggle", only "on" is
    // left.
    console.delSubCommand("pause", "off");
    console.delSubCommand("pause", "never there");
    console.delSubCommand("missing", "on");
    console.delSubCommand(*found, "toggle");
    EXPECT_EQ(found->getSubCommands().size(), 1u);

    Command copy;
    EXPECT_TRUE(console.copyCommand("pause", copy));
    EXPECT_EQ(copy.getSubCommands().count("on"), 1u);
    EXPECT_FALSE(console.copyCommand("missing", copy));

    console.delCommand("pause");
    console.delCommand("pause");
    EXPECT_EQ(console.getCommand("pause"), nullptr);
}

TEST(ConsoleCommands, DispatchPicksASubCommandByTheFirstWord) {
    std::vector<std::string> calls;
    Command debug("debugmsg", "Whether to forward log lines",
                  [&](int, const std::string& args) { calls.push_back("own:" + args); });
    debug.addSubCommand(Command("on", "forward", [&](int, const std::string& args) { calls.push_back("on:" + args); }));
    // "off deep" selects this command by its first word. It has no callback, so nothing runs:
    // dispatch does not fall back to the parent's callback either.
    Command nested("off", "stop");
    nested.addSubCommand(Command("deep", "never reached", [&](int, const std::string&) { calls.push_back("deep"); }));
    debug.addSubCommand(nested);  // a sub-command without a callback

    SocketPair sockets;
    const struct {
        std::string args;
        std::string call;  // empty: no call
    } cases[] = {
        {"on", "on:on"},          {"on now", "on:on now"},
        {" on", "own: on"},  // a leading space makes the whole text the key
        {"onward", "own:onward"}, {"", "own:"},
        {"off deep", ""},  // sub-commands of sub-commands are never consulted
    };
    for (const auto& c : cases) {
        calls.clear();
        debug.dispatch(sockets.console, c.args);
        if (c.call.empty())
            EXPECT_TRUE(calls.empty()) << c.args;
        else
            EXPECT_EQ(calls, (std::vector<std::string>{c.call})) << c.args;
    }
    // None of the cases wrote to the client, not even the one that found no callback.
    EXPECT_EQ(sockets.drain(), "");

    // "help" and "-h" ask for help instead of running anything.
    calls.clear();
    // Only the first word counts here too, so "-h extra" prints the same listing as "help".
    debug.dispatch(sockets.console, "help");
    debug.dispatch(sockets.console, "-h extra");
    EXPECT_TRUE(calls.empty());
    const std::string help = "Whether to forward log lines\n\toff\t\t\tstop\n\ton\t\t\tforward\n";
    EXPECT_EQ(sockets.drain(), help + help);
}

// With tab stops every 8 columns, each help text starts at column 32. The name begins at column 8,
// so "exit" (ends at 12) needs three tabs, "director" (ends at 16) two, the 16-byte name one and
// the 24-byte name none.
TEST(ConsoleCommands, TheHelpListingAlignsNamesOnTabStopsAndSkipsCommandsWithoutHelp) {
    Command::SubCommands table;
    auto add = [&table](const std::string& name, const std::string& help) { table[name] = Command(name, help); };
    add("exit", "Close connection");
    add("director", "director commands");
    add("sixteen_bytes_xx", "16 bytes");
    add("twenty_four_bytes_long_x", "24 bytes");
    add("hidden", "");
    add("Zed", "capitals sort first");

    SocketPair sockets;
    Console::sendCommandList(sockets.console, table, "Available commands:\n");
    EXPECT_EQ(sockets.drain(),
              "Available commands:\n"
              "\tZed\t\t\tcapitals sort first\n"
              "\tdirector\t\tdirector commands\n"
              "\texit\t\t\tClose connection\n"
              "\tsixteen_bytes_xx\t16 bytes\n"
              "\ttwenty_four_bytes_long_x24 bytes\n");
}

TEST(ConsoleUtilities, SplitTrimAndIsFloat) {
    // A leading or doubled separator yields an empty piece, but a trailing one does not: "a b "
    // gives two pieces, and a single space gives one empty piece.
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } splits[] = {
        {"", {}}, {"a b", {"a", "b"}}, {"a  b", {"a", "", "b"}}, {"a b ", {"a", "b"}}, {" a", {"", "a"}}, {" ", {""}},
    };
    for (const auto& s : splits) EXPECT_EQ(Console::split(s.text, ' '), s.pieces) << '"' << s.text << '"';

    const struct {
        std::string text, l, r, both;
    } trims[] = {
        {"  a b \t\r\n", "a b \t\r\n", "  a b", "a b"},
        {"", "", "", ""},
        {" \t ", "", "", ""},
        {"\xe4\xb8\xad ", "\xe4\xb8\xad ", "\xe4\xb8\xad", "\xe4\xb8\xad"},  // bytes >= 0x80 are no space
    };
    for (const auto& t : trims) {
        // Each function gets a copy of its own, so one trim cannot affect what the next one sees.
        std::string l = t.text, r = t.text, both = t.text;
        EXPECT_EQ(Console::ltrim(l), t.l);
        EXPECT_EQ(Console::rtrim(r), t.r);
        EXPECT_EQ(Console::trim(both), t.both);
    }

    // The whole text must be the number, with no space on either side. The value must also fit a
    // float, whose largest is about 3.4e38, so "1e39" is refused.
    const struct {
        const char* text;
        bool isFloat;
    } floats[] = {
        {"1", true},   {"-2.5", true}, {"+3", true},  {".5", true},   {"1e3", true},   {"1.5E-2", true}, {"", false},
        {" 1", false}, {"1 ", false},  {"1a", false}, {"abc", false}, {"1e39", false}, {"-1e39", false}, {"--1", false},
    };
    for (const auto& f : floats) EXPECT_EQ(Console::isFloat(f.text), f.isFloat) << f.text;
}

TEST(ConsoleUtilities, SendingGoesOutInChunksOf512AndNeverSendsThePrompt) {
    SocketPair sockets(SOCK_SEQPACKET);
    ASSERT_GE(sockets.console, 0);
    std::string data(1300, 'd');
    EXPECT_EQ(Console::sendToConsole(sockets.console, data.data(), data.size()), 1300);
    // Each recv returns one record, and the buffer is larger than any chunk, so the sizes read are
    // the sizes sent: 512 + 512 + 276 = 1300.
    std::vector<ssize_t> records;
    char buffer[2048];
    ssize_t n;
    while ((n = recv(sockets.client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) records.push_back(n);
    EXPECT_EQ(records, (std::vector<ssize_t>{512, 512, 276}));

    EXPECT_EQ(Console::sendToConsole(sockets.console, "", 0), 0);
    testing::internal::CaptureStderr();
    // Text equal to the prompt is refused with 0 and a message on standard error; sendPrompt is
    // the way to send it.
    EXPECT_EQ(Console::sendToConsole(sockets.console, "> ", 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad parameter error: a buffer is the prompt string.\n");

    Console::sendPrompt(sockets.console);
    // Reading the prompt first also proves that the empty send and the refused one left no record
    // before it.
    EXPECT_EQ(recv(sockets.client, buffer, sizeof buffer, MSG_DONTWAIT), 2);
    EXPECT_EQ(std::string(buffer, 2), "> ");

    // A formatted text is cut at 16,385 characters.
    std::string big(20000, 'p');
    EXPECT_EQ(Console::printToConsole(sockets.console, "%s", big.c_str()), 16385);

    // A peer that has gone away yields an error result, not SIGPIPE.
    close(sockets.client);
    sockets.client = -1;
    EXPECT_LT(Console::sendToConsole(sockets.console, "x", 1), 0);
}

TEST(ConsoleUtilities, ThePromptIsSharedAndReplaceable) {
    EXPECT_EQ(Console::getPrompt(), "> ");
    Console::setPrompt("xq$ ");
    SocketPair sockets;
    Console::sendPrompt(sockets.console);
    // The refusal compares with the current prompt, not with a fixed "> ".
    EXPECT_EQ(Console::sendToConsole(sockets.console, "> ", 2), 2);  // no longer the prompt
    EXPECT_EQ(sockets.drain(), "xq$ > ");
    // Other tests in this process expect "> ". The checks above are all EXPECT, so a failure still
    // reaches this line.
    Console::setPrompt("> ");
}

// --- forwarded log lines ---------------------------------------------------------

TEST(ConsoleLog, LinesAreQueuedOnlyWhileForwardingIsOn) {
    Console console;
    console.startLogRelay();
    testing::internal::CaptureStdout();
    log("before");
    console.setForwardingDebugMessages(true);
    // log() adds the line feed itself, so an empty message is queued as "\n". The 20,000
    // characters of the next one are cut to 16,380 plus the line feed, while console.log() queues
    // its text as given.
    log("%s", "");
    log("%s", std::string(20000, 'x').c_str());
    console.log("direct\n");
    console.setForwardingDebugMessages(false);
    log("after");
    testing::internal::GetCapturedStdout();

    std::vector<std::string> lines;
    ASSERT_TRUE(console.tryTakeDebugStrings(lines));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\n");
    std::string cutLine(16380, 'x');
    cutLine += '\n';
    EXPECT_EQ(lines[1], cutLine);
    EXPECT_EQ(lines[2], "direct\n");

    // Cleared so that anything found after the second call must have come from the queue. That
    // call still returns true, so true does not mean that there were lines.
    lines.clear();
    ASSERT_TRUE(console.tryTakeDebugStrings(lines));
    EXPECT_TRUE(lines.empty());  // the drain emptied the queue
}

TEST(ConsoleLog, AQueueNobodyDrainsKeepsOnlyTheNewestLines) {
    Console console;
    console.setForwardingDebugMessages(true);
    const size_t extra = 5;
    // Numbers the lines from 0 to the limit plus 4. The five oldest, 0 to 4, are dropped, so the
    // queue starts at "5".
    for (size_t i = 0; i < Console::kMaxQueuedDebugStrings + extra; ++i) console.log(std::to_string(i).c_str());
    std::vector<std::string> lines;
    ASSERT_TRUE(console.tryTakeDebugStrings(lines));
    ASSERT_EQ(lines.size(), Console::kMaxQueuedDebugStrings);
    EXPECT_EQ(lines.front(), std::to_string(extra));
    EXPECT_EQ(lines.back(), std::to_string(Console::kMaxQueuedDebugStrings + extra - 1));
}

TEST(ConsoleLog, ConsolesMayComeAndGoWhileOtherThreadsLog) {
    testing::internal::CaptureStdout();
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; ++t)
        loggers.emplace_back([&stop, t] {
            while (!stop.load()) log("thread %d", t);
        });
    for (int round = 0; round < 200; ++round) {
        auto* console = new Console();
        // Forwarding goes on before the relay starts, so a line relayed in between is not dropped.
        console->setForwardingDebugMessages(true);
        console->startLogRelay();
        std::this_thread::yield();
        std::vector<std::string> lines;
        // The result is ignored because a round may well end before any line arrives.
        console->tryTakeDebugStrings(lines);
        for (const std::string& line : lines) {
            // "thread " plus one digit and the line feed makes 9 characters; a torn or mixed line
            // would fail here.
            ASSERT_EQ(line.size(), 9u);
            ASSERT_EQ(line.compare(0, 7, "thread "), 0) << line;
        }
        console->release();  // detaches from the log before it goes
    }
    stop.store(true);
    // The loggers must have ended before the last console relays, or their lines would join "seen"
    // in its queue.
    for (auto& t : loggers) t.join();

    // Once every console is gone, lines reach standard output only; a new
    // console receives exactly what is logged after it starts relaying.
    Console last;
    last.setForwardingDebugMessages(true);
    // Forwarding alone is not enough: without the relay, log() does not reach the console.
    log("unseen");
    last.startLogRelay();
    log("seen");
    last.stopLogRelay();
    log("unseen again");
    testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    ASSERT_TRUE(last.tryTakeDebugStrings(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"seen\n"}));
}

}  // namespace
}  // namespace stage2d
