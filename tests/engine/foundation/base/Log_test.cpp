/*
 * Checks the text that log writes to standard output and passes to its relay, and how both behave
 * across threads. The relay is a plain function pointer with no context argument, so recordLine
 * finds the current capture through g_relayed. Output is read back only after the logging threads
 * have been joined.
 */
#include "foundation/base/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string>* g_relayed = nullptr;
void recordLine(const char* line) { g_relayed->push_back(line); }

// Installs the relay for one scope. g_relayed is set before the relay can be called and cleared
// only after detaching, which waits for a running call, so recordLine does not meet a null
// pointer. Captures must not overlap, as there is one g_relayed.
struct RelayCapture {
    std::vector<std::string> lines;
    RelayCapture() {
        g_relayed = &lines;
        stage2d::setLogRelay(&recordLine);
    }
    ~RelayCapture() {
        stage2d::setLogRelay(nullptr);
        g_relayed = nullptr;
    }
};

TEST(Log, LinesAreCutAt16380CharactersAndAlwaysEndWithALineFeed) {
    // The line feed comes on top of the limit and is added even after one in the message: 20000
    // characters give 16380 plus the feed, 16381 in all.
    struct Case {
        std::string message;
        std::string expected;
    } cases[] = {
        {"", "\n"},
        {"hello", "hello\n"},
        {"ends\n", "ends\n\n"},
        {std::string(20000, 'x'), std::string(16380, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        RelayCapture capture;
        testing::internal::CaptureStdout();
        stage2d::log("%s", c.message.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0], c.expected);
    }
}

TEST(Log, AMessageThatCannotBeFormattedIsDroppedWithoutAPartialLine) {
    // No locale can encode this wide character: every buffer size fails.
    const wchar_t unencodable[] = {static_cast<wchar_t>(-1), 0};
    RelayCapture capture;
    testing::internal::CaptureStdout();
    stage2d::log("lost %ls", unencodable);
    stage2d::log("kept");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kept\n");
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"kept\n"}));
}

TEST(Log, ConcurrentLinesNeverInterleave) {
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread repeats its own letter 200 times, so a line of another length or with
            // mixed letters reveals interleaving.
            std::string line(200, static_cast<char>('a' + t));
            for (int i = 0; i < 100; ++i) stage2d::log("%s", line.c_str());
        });
    for (auto& th : threads) th.join();
    std::string out = testing::internal::GetCapturedStdout();
    size_t start = 0, count = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = out.substr(start, end - start);
        ASSERT_EQ(line.size(), 200u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        start = end + 1;
        ++count;
    }
    EXPECT_EQ(count, 400u);
}

// A relay call in progress holds off its detachment, so whoever detaches may
// then destroy what the relay writes to.
std::atomic<bool> g_relayEntered{false};
std::atomic<bool> g_relayMayLeave{false};
void blockingRelay(const char*) {
    g_relayEntered = true;
    while (!g_relayMayLeave) std::this_thread::yield();
}

TEST(Log, DetachingTheRelayWaitsForARunningRelayCall) {
    testing::internal::CaptureStdout();
    stage2d::setLogRelay(&blockingRelay);
    std::thread logger([] { stage2d::log("held"); });
    while (!g_relayEntered) std::this_thread::yield();

    std::atomic<bool> detached{false};
    std::thread detacher([&detached] {
        stage2d::setLogRelay(nullptr);
        detached = true;
    });
    // Gives the detacher time to return too early. If it starts late the check still passes, so a
    // slow machine cannot make this fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(detached.load());
    // Has to come before the joins: the logger is held inside the relay and the detacher waits for
    // it, so joining first would hang.
    g_relayMayLeave = true;
    logger.join();
    detacher.join();
    EXPECT_TRUE(detached.load());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "held\n");
}

}  // namespace
