/*
 * Sorts a frame's commands into groups by global order and, at order zero, by being 3D and
 * transparent. Commands are pushed first and then sorted; only the negative, positive and
 * transparent 3D groups are reordered, while the others keep push order. A taken count per group
 * marks the leading commands that sort must not move. The queue stores bare pointers and never
 * deletes a command.
 */
#include "renderer/core/RenderQueue.h"

#include <algorithm>

#include "renderer/commands/RenderCommand.h"
#include "renderer/gl/RenderState.h"

namespace stage2d {

void RenderQueue::push_back(RenderCommand* command) {
    const float z = command->getGlobalOrder();
    if (z < 0) {
        _commands[GLOBALZ_NEG].push_back(command);
    } else if (z > 0) {
        _commands[GLOBALZ_POS].push_back(command);
    } else if (command->is3D()) {
        // Zero and NaN orders land here.
        _commands[command->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(command);
    } else {
        _commands[GLOBALZ_ZERO].push_back(command);
    }
}

void RenderQueue::sort() {
    // NaN orders never reach this comparison, since push_back files them elsewhere; they would
    // break the ordering that stable_sort requires.
    auto byOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    // Taken commands stay where they are: moving one past the taken count
    // would run it again.
    auto untaken = [this](QueueGroup group) {
        return _commands[group].begin() + static_cast<std::ptrdiff_t>(_taken[group]);
    };
    // Larger depths come first, and equal depths keep their push order.
    std::stable_sort(untaken(TRANSPARENT_3D), _commands[TRANSPARENT_3D].end(),
                     [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
    std::stable_sort(untaken(GLOBALZ_NEG), _commands[GLOBALZ_NEG].end(), byOrder);
    std::stable_sort(untaken(GLOBALZ_POS), _commands[GLOBALZ_POS].end(), byOrder);
}

ssize_t RenderQueue::size() const {
    ssize_t total = 0;
    for (const auto& list : _commands) {
        total += static_cast<ssize_t>(list.size());
    }
    return total;
}

RenderCommand* RenderQueue::operator[](ssize_t index) const {
    if (index < 0) {
        return nullptr;
    }
    // Treats the groups as one sequence: with sizes 3, 0 and 2, index 4 becomes 1 after the first
    // group and selects the third group's second command.
    for (const auto& list : _commands) {
        if (index < static_cast<ssize_t>(list.size())) {
            return list[static_cast<std::size_t>(index)];
        }
        index -= static_cast<ssize_t>(list.size());
    }
    return nullptr;
}

void RenderQueue::clear() {
    for (auto& list : _commands) {
        list.clear();
    }
    // A count left over would put sort's start iterator past the end of the emptied list.
    _taken.fill(0);
}

void RenderQueue::realloc(std::size_t reserveSize) {
    for (auto& list : _commands) {
        // Assigning a new vector gives up the old storage, whereas clear() on a vector keeps its
        // capacity.
        list = std::vector<RenderCommand*>();
        list.reserve(reserveSize);
    }
    _taken.fill(0);
}

void RenderQueue::saveRenderState() {
    _isDepthEnabled = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    _isCullEnabled = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_isDepthWrite);
}

// Needs an earlier saveRenderState, whose values it puts back.
void RenderQueue::restoreRenderState() {
    RenderState::StateBlock* defaults = RenderState::StateBlock::_defaultState;
    if (_isCullEnabled) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (_isDepthEnabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(_isDepthWrite);
    // The default state block is given the same values as GL, so its record matches the restored
    // state.
    if (defaults) {
        defaults->setCullFace(_isCullEnabled);
        defaults->setDepthTest(_isDepthEnabled);
        defaults->setDepthWrite(_isDepthWrite != GL_FALSE);
    }
}

}  // namespace stage2d
