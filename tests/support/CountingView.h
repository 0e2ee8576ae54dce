#pragma once
// A design view whose swaps are counted, and which behaves as the desktop
// window does when ended: once, giving back the reference its user (the
// director) took, and never ready again. Every frame drawn through it takes
// the time the test gives it (its event poll is where the frame starts).
// Header only, for suites that link the platform layer.

#include <chrono>

#include "support/DesignView.h"
#include "support/DrivenGameClock.h"

namespace stage2d::test {

class CountingView : public DesignView {
public:
    CountingView(DrivenGameClock& clock, const std::chrono::milliseconds& work) : _clock(clock), _work(work) {}
    void end() override {
        if (ended) return;
        ended = true;
        release();
    }
    bool isOpenGLReady() override { return !ended; }
    void swapBuffers() override { ++(ended ? swapsAfterEnd : swaps); }
    void pollEvents() override { _clock.advance(_work); }

    int swaps = 0;
    int swapsAfterEnd = 0;
    bool ended = false;

private:
    DrivenGameClock& _clock;
    const std::chrono::milliseconds& _work;
};

}  // namespace stage2d::test
