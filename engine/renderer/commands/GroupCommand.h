#pragma once

#include <vector>

#include "foundation/base/Ref.h"
#include "renderer/commands/RenderCommand.h"

namespace stage2d {

class Renderer;

// Render queue ids for group commands, one manager per renderer. Released ids
// are reused last in, first out; when none is free a new queue is made. Id 0,
// the main queue, is never handed out.
class GroupCommandManager : public Ref {
public:
    explicit GroupCommandManager(Renderer* renderer) : _renderer(renderer) {}
    bool init() { return true; }

    // -1 when the renderer is gone and no released id is left.
    int getGroupID();
    void releaseGroupID(int groupID);

    // The renderer forgets itself here when it is destroyed before its groups.
    void detachRenderer() { _renderer = nullptr; }

private:
    Renderer* _renderer;
    std::vector<int> _unusedIDs;
};

// A place in a queue where a whole other render queue is drawn: a node adds the
// group command, pushes its queue id on the renderer, lets its children add
// their commands there, and pops it. The command holds its queue id from
// construction to destruction.
class GroupCommand : public RenderCommand {
public:
    // An id from the active renderer (Renderer::setActive, done by the
    // director); without one the command has id -1 and the renderer skips it.
    GroupCommand();
    explicit GroupCommand(Renderer* renderer);
    ~GroupCommand() override;

    // The global order only; the command keeps its queue id.
    void init(float globalOrder);
    int getRenderQueueID() const { return _renderQueueID; }

private:
    GroupCommandManager* _manager = nullptr;
    int _renderQueueID = -1;
};

}  // namespace stage2d
