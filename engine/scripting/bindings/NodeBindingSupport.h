#pragma once
// Helpers for the node's bindings.

#include "scene/node/Node.h"

namespace stage2d::bindings {

// A node a script visits or draws by hand queues render commands that point
// into it, and the renderer reads them only at the frame's draw; the script
// may release the node before then. It is kept until the frame ends.
inline void visitKeptForTheFrame(Node* node) {
    node->retain();
    node->autorelease();
    node->visit();
}

inline void drawKeptForTheFrame(Node* node) {
    node->retain();
    node->autorelease();
    node->draw();
}

}  // namespace stage2d::bindings
