#pragma once
// The machine may be shared: each side of a comparison runs several times,
// alternating, and the fastest run of each counts.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "LovePeer.h"

namespace stage2d::bench {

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
    Comparison best;
    for (int round = 0; round < rounds; ++round) {
        const double run = ours();
        if (round == 0 || run < best.ours) best.ours = run;
        if (peerDir.empty()) continue;
        const double peerRun = peerMsPerFrame(runLovePeer(peerDir, n, frames, extra));
        if (peerRun > 0 && (best.peer == 0 || peerRun < best.peer)) best.peer = peerRun;
        if (afterPeer) afterPeer();
    }
    return best;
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
