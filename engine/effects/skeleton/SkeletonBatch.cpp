/*
 * Gives each drawn attachment a pooled command with its own vertex copy and queues it with the
 * renderer. Commands are filled from _cursor upward; the after-draw event calls update, which sets
 * the cursor back so that the next frame reuses them.
 */
#include "effects/skeleton/SkeletonBatch.h"

#include "core/base/EventListenerCustom.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d {

namespace {
SkeletonBatch* g_instance = nullptr;
}

SkeletonBatch* SkeletonBatch::getInstance() {
    if (!g_instance) g_instance = new SkeletonBatch();
    return g_instance;
}

void SkeletonBatch::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

SkeletonBatch::SkeletonBatch() {
    _commands.push_back(std::make_unique<Command>());
    // Held: a script may remove every listener (freeing the dispatcher's hold)
    // while the batch still names this one for its own removal.
    _afterDrawListener = Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        "director_after_draw", [this](EventCustom*) { update(0); });
    if (_afterDrawListener) _afterDrawListener->retain();
}

SkeletonBatch::~SkeletonBatch() {
    // Only our own listener: a pending screen capture listens to the same event.
    if (!_afterDrawListener) return;
    Director::getInstance()->getEventDispatcher()->removeEventListener(_afterDrawListener);
    _afterDrawListener->release();
}

void SkeletonBatch::addCommand(Renderer* renderer, float globalZOrder, GLuint textureID, GLProgramState* glProgramState,
                               BlendFunc blendFunc, const TrianglesCommand::Triangles& triangles, const Mat4& transform,
                               uint32_t) {
    Command& command = *_commands[_cursor];
    // assign may move the buffer when it grows, so the pointer is taken anew each time.
    command.vertices.assign(triangles.verts, triangles.verts + triangles.vertCount);
    command.triangles.verts = command.vertices.data();
    command.triangles.vertCount = triangles.vertCount;
    // Indices are not copied: the attachment's list must stay valid until the renderer has drawn
    // the command.
    command.triangles.indices = triangles.indices;
    command.triangles.indexCount = triangles.indexCount;
    command.trianglesCommand.init(globalZOrder, textureID, glProgramState, blendFunc, command.triangles, transform);
    renderer->addCommand(&command.trianglesCommand);
    ++_cursor;
    // Keeps a free command at the cursor for the next call: with one in the pool, the first add
    // moves the cursor to 1 and appends a second.
    if (_cursor == _commands.size()) _commands.push_back(std::make_unique<Command>());
}

void SkeletonBatch::update(float) { _cursor = 0; }

}  // namespace stage2d
