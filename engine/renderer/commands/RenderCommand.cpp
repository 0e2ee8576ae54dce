/*
 * Fills the sorting fields that all command kinds share, taking the 3D depth from one process-wide
 * callback.
 */
#include "renderer/commands/RenderCommand.h"

#include <cstdio>

namespace stage2d {
namespace {
RenderCommand::DepthInView g_depthInView = nullptr;
}  // namespace

void RenderCommand::setDepthInView(DepthInView depthInView) { g_depthInView = depthInView; }

void RenderCommand::init(float globalZOrder, const Mat4& modelView, uint32_t flags) {
    _globalOrder = globalZOrder;
    if (flags & kVisitFlagRenderAs3D) {
        float depth = 0.0f;
        // The local variable keeps a failed lookup from changing _depth, whatever the callback
        // wrote.
        if (g_depthInView && g_depthInView(modelView, &depth)) {
            _depth = depth;
        }
        _is3D = true;
    } else {
        _is3D = false;
        _depth = 0.0f;
    }
}

void RenderCommand::printID() const { std::printf("Command Depth: %f\n", static_cast<double>(_globalOrder)); }

}  // namespace stage2d
