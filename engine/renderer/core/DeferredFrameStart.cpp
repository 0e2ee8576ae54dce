#include "renderer/core/DeferredFrameStart.h"

#include <utility>

namespace stage2d {

std::vector<std::function<void()>> DeferredFrameStart::s_owed;

void DeferredFrameStart::defer(std::function<void()> work) { s_owed.push_back(std::move(work)); }

void DeferredFrameStart::settleOwed() {
    // Taken out before it runs: the work draws, and a draw settles again.
    while (!s_owed.empty()) {
        std::vector<std::function<void()>> work;
        work.swap(s_owed);
        for (auto& step : work) step();
    }
}

}  // namespace stage2d
