/*
 * Checks the command for move counting and search by calling it directly with argument lists and
 * string streams. One helper returns the status with both captured outputs, and another pulls the
 * labelled numbers out of the result text. Accepted input must give status 0; malformed input must
 * give status 2, no normal output and one line of error text. Speed and search depth depend on the
 * machine, so they are checked loosely or not at all.
 */
#include "game/xiangqi/BenchCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace stage2d::xiangqi {
namespace {

struct BenchRun {
    int status;
    std::string out;
    std::string err;
};

// The words of `text` when it is one line of `labels` each followed by a number.
std::vector<unsigned long long> numbersAfter(const std::string& text, const std::vector<std::string>& labels) {
    // An empty result stands for a mismatch: wrong label, missing number, extra word or no final
    // newline. Extraction skips newlines like blanks, so the callers count them separately to
    // check the line layout.
    std::vector<unsigned long long> numbers;
    if (text.empty() || text.back() != '\n') return {};
    std::istringstream in(text);
    for (const std::string& label : labels) {
        std::string word;
        unsigned long long n;
        if (!(in >> word) || word != label || !(in >> n)) return {};
        numbers.push_back(n);
    }
    std::string rest;
    return in >> rest ? std::vector<unsigned long long>{} : numbers;
}

BenchRun run(std::vector<const char*> args) {
    std::ostringstream out, err;
    // The arguments begin with the subcommand, without a program name. For an empty list the count
    // is 0 and data() may be null, so the count has to be looked at first.
    const int status = runBenchCommand(static_cast<int>(args.size()), args.data(), out, err);
    return {status, out.str(), err.str()};
}

TEST(XiangqiBenchCommand, PerftPrintsNodesThenNps) {
    const BenchRun start = run({"perft", "3"});
    EXPECT_EQ(start.status, 0);
    const auto numbers = numbersAfter(start.out, {"nodes", "nps"});
    ASSERT_EQ(numbers.size(), 2u) << start.out;
    EXPECT_EQ(numbers[0], 79666u);
    EXPECT_EQ(std::count(start.out.begin(), start.out.end(), '\n'), 2);
    EXPECT_TRUE(start.err.empty());

    // The FEN as one argument or as separate fields.
    const BenchRun one = run({"perft", "2", "4k4/9/9/9/4N4/9/9/9/9/4K4 w - - 0 1"});
    const BenchRun split = run({"perft", "2", "4k4/9/9/9/4N4/9/9/9/9/4K4", "w", "-", "-", "0", "1"});
    EXPECT_EQ(one.status, 0);
    // Only the first line is compared, because the second holds the speed, which varies between
    // runs.
    EXPECT_EQ(one.out.substr(0, one.out.find('\n')), split.out.substr(0, split.out.find('\n')));
}

TEST(XiangqiBenchCommand, SearchPrintsMoveDepthNodesNps) {
    const BenchRun r = run({"search", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto numbers = numbersAfter(r.out, {"move", "depth", "nodes", "nps"});
    ASSERT_EQ(numbers.size(), 4u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    EXPECT_NE(numbers[0], 0u);
    // Level 2 allows depth 2 within a few milliseconds: a slow or busy machine
    // may be stopped by the clock after the first iteration.
    EXPECT_GE(numbers[1], 1u);
    EXPECT_LE(numbers[1], 2u);
    // The start position has 44 moves, the least a finished first iteration is expected to count.
    EXPECT_GE(numbers[2], 44u);
}

TEST(XiangqiBenchCommand, MalformedInputGivesOneLineAndStatusTwo) {
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"perft"},
        {"walk", "3"},
        {"perft", "three"},
        {"perft", "3x"},
        {"perft", "-1"},
        {"perft", "99"},
        {"search", ""},
        {"perft", "2", "rnbakabnr/9 w"},
        {"search", "1", "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR", "q"},
    };
    for (const auto& args : cases) {
        const BenchRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        ASSERT_FALSE(r.err.empty());
        // The first newline is also the last character, so the error is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

}  // namespace
}  // namespace stage2d::xiangqi
