#pragma once
// Helpers for the node's bindings.

#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"

namespace stage2d::bindings {

// A node a script visits or draws by hand queues render commands that point
// into it, which the renderer reads only when it next draws; the script may
// let go of the node before then. The renderer keeps it until its queues are
// emptied, drawn or not.
inline void keepForTheQueuedCommands(Node* node) {
    if (Renderer* renderer = Director::getInstance()->getRenderer()) renderer->keepUntilQueuesEmpty(node);
}

inline void visitKeptUntilDrawn(Node* node) {
    keepForTheQueuedCommands(node);
    node->visit();
}

inline void drawKeptUntilDrawn(Node* node) {
    keepForTheQueuedCommands(node);
    node->draw();
}

}  // namespace stage2d::bindings
