#pragma once

#include <functional>

#include "renderer/commands/RenderCommand.h"

namespace stage2d {

// A callback the renderer runs at the command's place, after drawing what was
// queued before it. It stores no matrix: the callback draws with what its node
// captured. Each time a command with a dropped hook is queued, the renderer
// either runs it once or, when it lets go of it unrun, calls the hook once;
// such a command must live until then.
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

    // Nothing when no hook is set.
    void drop() const {
        if (onDropped) {
            onDropped();
        }
    }

    std::function<void()> func;
    // Called instead of func when the renderer lets go of the command without
    // running it (no GL view, a group queue no group command reached, a queue
    // id that names no queue, the queues emptied or the renderer destroyed
    // first): an owner that holds something for the queued command gives it
    // back here.
    std::function<void()> onDropped;

private:
    friend class Renderer;
    // The renderer's count of this command's queuings with a hook that have
    // neither run nor been dropped.
    int _unrunQueuings = 0;
};

}  // namespace stage2d
