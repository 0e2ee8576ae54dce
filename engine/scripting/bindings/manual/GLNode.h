#pragma once
// The node through which a script draws with raw GL: each frame it queues one
// command that, when the renderer runs it, calls the script's draw handler
// with the node's model-view matrix (a table of 16 numbers, column-major) and
// the draw flags. It draws nothing of its own. Main thread only.

#include <cstdint>

#include "renderer/commands/CustomCommand.h"
#include "scene/node/Node.h"

class GLNode : public stage2d::Node {
public:
    GLNode() = default;

    void draw(stage2d::Renderer* renderer, const stage2d::Mat4& transform, uint32_t flags) override;
    // Calls the draw handler, when the node has one.
    void invokeDrawHandler(const stage2d::Mat4& transform, uint32_t flags);

private:
    stage2d::CustomCommand _drawCommand;
};
