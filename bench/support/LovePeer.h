#pragma once
// The peer engine of the renderer benchmarks, run as a separate program (never
// linked): `love DIR N FRAMES [EXTRA...]` draws N things for FRAMES frames on
// the same virtual screen and prints one line with its "ms_per_frame=".

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/ChildProgram.h"

namespace stage2d::bench {

// Runs the peer game in `dir` with N, the frame count and the extra arguments
// and returns what it printed ("" when it could not be started).
inline std::string runLovePeer(const std::string& dir, int n, int frames, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> command = {"love", dir, std::to_string(n), std::to_string(frames)};
    command.insert(command.end(), extra.begin(), extra.end());
    std::string output;
    runChild(
        command, [&](std::string_view printed, auto) { output = printed; }, true);
    return output;
}

// The peer's milliseconds per frame from its line, 0 when it printed none.
inline double peerMsPerFrame(const std::string& line) {
    const auto at = line.find("ms_per_frame=");
    return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + 13);
}

}  // namespace stage2d::bench
