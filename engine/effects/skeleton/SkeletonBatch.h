#pragma once
// The pool of triangle commands every skeleton node draws through. A skeleton
// queues one command per drawn attachment; the attachment's vertices are
// shared by every node on the same skeleton data, so each command keeps its
// own copy until the renderer has drawn it. The pool rewinds after each frame
// ("director_after_draw") and never shrinks, so after the first frames drawing
// allocates nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/base/Types.h"
#include "renderer/commands/TrianglesCommand.h"

namespace stage2d {

class EventListenerCustom;
class GLProgramState;
class Renderer;

class SkeletonBatch {
public:
    // Created on first use, with its after-draw listener.
    static SkeletonBatch* getInstance();
    // Deletes the batch and removes its own listener (only that one); the next
    // getInstance makes a fresh batch.
    static void destroyInstance();

    virtual ~SkeletonBatch();

    // Copies the vertices and queues a command of them; transform flags are
    // not passed on (every skeleton command is a plain 2D one).
    void addCommand(Renderer* renderer, float globalZOrder, GLuint textureID, GLProgramState* glProgramState,
                    BlendFunc blendFunc, const TrianglesCommand::Triangles& triangles, const Mat4& transform,
                    uint32_t transformFlags);
    // Rewinds to the first command; delta is ignored.
    void update(float delta);

    // Commands in the pool, and how many were filled since the last rewind.
    size_t pooledCommands() const { return _commands.size(); }
    size_t filledCommands() const { return _cursor; }

private:
    struct Command {
        TrianglesCommand trianglesCommand;
        TrianglesCommand::Triangles triangles;
        std::vector<V3F_C4B_T2F> vertices;  // this command's copy
    };

    SkeletonBatch();

    std::vector<std::unique_ptr<Command>> _commands;  // stable addresses: queued commands are borrowed
    size_t _cursor = 0;
    EventListenerCustom* _afterDrawListener = nullptr;
};

}  // namespace stage2d
