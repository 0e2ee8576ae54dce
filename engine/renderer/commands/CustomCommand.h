#pragma once

#include <functional>

#include "renderer/commands/RenderCommand.h"

namespace stage2d {

// A callback the renderer runs at the command's place, after drawing what was
// queued before it. It stores no matrix: the callback draws with what its node
// captured.
class CustomCommand : public RenderCommand {
public:
    CustomCommand() { _type = Type::CUSTOM_COMMAND; }

    using RenderCommand::init;
    // The global order only; 3D flag and depth keep their values.
    void init(float globalZOrder) { _globalOrder = globalZOrder; }

    // Nothing when no callback is set.
    void execute() const {
        if (func) {
            func();
        }
    }

    std::function<void()> func;
};

}  // namespace stage2d
