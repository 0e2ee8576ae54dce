#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <vector>

#include <epoxy/gl.h>

namespace stage2d {

class RenderCommand;

// The commands of one render queue, filed into five lists by global order and
// 3D-ness, in the order they are drawn. Within a list commands keep their
// arrival (visit) order until sort, which is stable. Borrowed pointers.
//
// Each list counts the commands the renderer has taken (run) since it was
// last emptied, always its first ones: a queue reached again in a render
// (a group command queued twice, a render inside a render) goes on after
// them, so every queued command runs once at most, and the untaken ones are
// those the renderer drops.
class RenderQueue {
public:
    enum QueueGroup {
        GLOBALZ_NEG = 0,     // global order below 0
        OPAQUE_3D = 1,       // global order 0, 3D, not transparent
        TRANSPARENT_3D = 2,  // global order 0, 3D, transparent
        GLOBALZ_ZERO = 3,    // global order 0, 2D
        GLOBALZ_POS = 4,     // global order above 0
        QUEUE_COUNT = 5,
    };

    void push_back(RenderCommand* command);
    // Negative and positive lists by global order (smallest first), transparent
    // 3D by depth (farthest first); the other two keep the visit order. Only
    // the commands not taken yet move.
    void sort();
    ssize_t size() const;
    // Through the lists in drawing order; null past the end.
    RenderCommand* operator[](ssize_t index) const;
    // Empties the lists, keeping their storage; nothing is taken any more.
    void clear();
    // Frees the lists and reserves `reserveSize` entries in each.
    void realloc(std::size_t reserveSize);

    const std::vector<RenderCommand*>& getSubQueue(QueueGroup group) const { return _commands[group]; }
    ssize_t getSubQueueSize(QueueGroup group) const { return static_cast<ssize_t>(_commands[group].size()); }

    // How many of the list's first commands were taken; the next untaken one,
    // counted as taken from here on, or null when none is left.
    std::size_t getTakenCount(QueueGroup group) const { return _taken[group]; }
    bool hasUntaken(QueueGroup group) const { return _taken[group] < _commands[group].size(); }
    RenderCommand* takeNext(QueueGroup group) {
        return hasUntaken(group) ? _commands[group][_taken[group]++] : nullptr;
    }

    // Cull face, depth test and depth write as GL has them, and back (the
    // default state block follows the restore).
    void saveRenderState();
    void restoreRenderState();

private:
    std::array<std::vector<RenderCommand*>, QUEUE_COUNT> _commands;
    std::array<std::size_t, QUEUE_COUNT> _taken{};
    bool _isCullEnabled = false;
    bool _isDepthEnabled = false;
    GLboolean _isDepthWrite = GL_FALSE;
};

}  // namespace stage2d
