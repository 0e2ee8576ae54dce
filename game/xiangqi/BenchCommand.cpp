/*
 * Runs one perft count or one computer-move search from command-line arguments and prints its node
 * count and speed. The arguments are checked first, then the FEN is read into a local position,
 * and only after that does the clock start, so parsing is not timed. Bad input leaves through fail
 * with one line on err and status 2, while a finished run returns 0.
 */
#include "game/xiangqi/BenchCommand.h"
#include "foundation/base/NumberConversions.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/xiangqi/Fen.h"
#include "game/xiangqi/OpeningBook.h"
#include "game/xiangqi/Perft.h"
#include "game/xiangqi/Search.h"

namespace stage2d::xiangqi {

namespace {

constexpr int kExitUsage = 2;
constexpr int kMaxPerftDepth = 32;
constexpr const char* kUsage = "usage: xiangqi_bench perft DEPTH [FEN] | search LEVEL [FEN]";

// The whole text must be consumed: "4" and "-4" pass, while "4x", "+4" and a number too large for
// int fail. For "4x" value has already become 4, so use it only after a true result.
bool parseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

uint64_t perSecond(uint64_t count, std::chrono::steady_clock::duration elapsed) {
    // An elapsed time of zero counts as one nanosecond to keep the division finite: 20 nodes then
    // give 20 / 1e-9, about 2e10 per second.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return saturateToUInt64(static_cast<double>(count) / (seconds > 0 ? seconds : 1e-9));
}

int fail(std::ostream& err, const std::string& message) {
    err << "xiangqi_bench: " << message << '\n';
    return kExitUsage;
}

}  // namespace

int runBenchCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    if (argc < 2) return fail(err, kUsage);
    const std::string_view command = argv[0];
    if (command != "perft" && command != "search")
        return fail(err, std::string("unknown command '") + argv[0] + "'; " + kUsage);

    int number = 0;
    if (!parseInt(argv[1], number)) return fail(err, std::string("not an integer: '") + argv[1] + "'");
    if (command == "perft" && (number < 0 || number > kMaxPerftDepth))
        return fail(err, "perft depth must be 0 to " + std::to_string(kMaxPerftDepth));

    // The FEN may come as one argument or as its fields one by one.
    std::string fen = argc > 2 ? "" : kStartFen;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) fen += ' ';
        fen += argv[i];
    }
    XiangqiPosition position;
    std::string error;
    if (!readFen(fen, position, error)) return fail(err, error);

    const auto start = std::chrono::steady_clock::now();
    if (command == "perft") {
        const uint64_t nodes = perft(position, number);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        out << "nodes " << nodes << '\n' << "nps " << perSecond(nodes, elapsed) << '\n';
        return 0;
    }

    // Emptying the book first makes the search find the move itself instead of taking a stored
    // one.
    clearBook();
    const Move move = findComputerMove(position, number);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const SearchState& state = searchState();
    out << "move " << move << " depth " << state.completedDepth << " nodes " << state.nodes << " nps "
        << perSecond(state.nodes, elapsed) << '\n';
    return 0;
}

}  // namespace stage2d::xiangqi
