#pragma once
// A renderer drawing on the benchmark's hidden context (HiddenContext.h),
// made once per program. Run under a display (xvfb-run -a).

#include "bench/support/HiddenContext.h"

#include "renderer/core/Renderer.h"

inline stage2d::Renderer* ensureHiddenRenderer() {
    static stage2d::Renderer* renderer = [] {
        ensureHiddenContext();
        auto* made = new stage2d::Renderer();
        made->initGLView();
        return made;
    }();
    return renderer;
}
