#pragma once
// The machine may be shared: each side of a comparison runs several times,
// alternating, and the fastest run of each counts.

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/LovePeer.h"

namespace stage2d::bench {

// The fastest of the rounds on each side: our whole run (its figures go
// together) and the peer's milliseconds per frame (0 when it did not run).
template <class Run>
struct FastestRuns {
    Run ours{};
    double peer = 0;
};

// Runs `ours` and then the peer (when given; it returns its milliseconds per
// frame, 0 when it did not run) `rounds` times, alternating; `msPerFrame`
// reads a run's milliseconds per frame.
template <class Run, class MsPerFrame>
FastestRuns<Run> fastestOfRounds(int rounds, const std::function<Run()>& ours, MsPerFrame msPerFrame,
                                 const std::function<double()>& peer) {
    FastestRuns<Run> fastest;
    for (int round = 0; round < rounds; ++round) {
        Run run = ours();
        if (round == 0 || msPerFrame(run) < msPerFrame(fastest.ours)) fastest.ours = std::move(run);
        if (!peer) continue;
        const double peerRun = peer();
        if (peerRun > 0 && (fastest.peer == 0 || peerRun < fastest.peer)) fastest.peer = peerRun;
    }
    return fastest;
}

struct Comparison {
    double ours = 0;  // ms per frame
    double peer = 0;  // ms per frame, 0 when the peer did not run
    double ratio() const { return peer > 0 ? ours / peer : 0.0; }
};

// `ours` returns its milliseconds per frame; the peer in `peerDir` (skipped
// when empty) is given `n`, `frames` and `extra`; `afterPeer` runs after each
// peer run (to take the GL context back).
inline Comparison bestOfRounds(int rounds, const std::function<double()>& ours, const std::string& peerDir, int n,
                               int frames, const std::function<void()>& afterPeer,
                               const std::vector<std::string>& extra = {}) {
    std::function<double()> peer;
    if (!peerDir.empty()) {
        peer = [&] {
            const double ms = peerMsPerFrame(runLovePeer(peerDir, n, frames, extra));
            if (afterPeer) afterPeer();
            return ms;
        };
    }
    const FastestRuns<double> fastest = fastestOfRounds(
        rounds, ours, [](double ms) { return ms; }, peer);
    return Comparison{fastest.ours, fastest.peer};
}

// The peer folder: the environment variable when set, else the built-in one;
// empty when the command line asked for no peer.
inline std::string peerFolder(int argc, char** argv, const char* variable, const char* builtIn) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-peer") return "";
    }
    const char* fromEnvironment = std::getenv(variable);
    return fromEnvironment ? fromEnvironment : builtIn;
}

}  // namespace stage2d::bench
