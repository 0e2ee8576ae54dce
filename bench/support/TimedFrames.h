#pragma once
// The timed frame loop of the on-screen benchmarks: `warmup` frames first,
// untimed (caches, the driver's shaders and buffers settle), then `frames`
// timed ones. Each runs `frame(number)`, numbers from 1, so a benchmark that
// adds up costs of its own counts only numbers past `warmup`. Returns the
// wall-clock milliseconds per timed frame.

#include <chrono>

namespace stage2d::bench {

template <typename Frame>
double timeFrames(int warmup, int frames, Frame&& frame) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    for (int number = 1; number <= warmup + frames; ++number) {
        if (number == warmup + 1) start = Clock::now();
        frame(number);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() * 1000.0 / frames;
}

}  // namespace stage2d::bench
