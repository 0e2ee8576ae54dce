#pragma once

#include <cstdint>

#include <epoxy/gl.h>

#include "foundation/math/Rect.h"
#include "renderer/commands/CustomCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

// Clips what its subtree draws to an axis-aligned rectangle of its own space,
// with the GL scissor test: one command before and one after the subtree's
// commands (with the node's global Z order, in the current queue) switch it on
// and put the enclosing state back. Inside an enclosing clipping rectangle
// the scissor is the intersection of both, and the enclosing one applies
// again after this node. The node's scale and its ancestors' scale the
// rectangle (mirrored scales included); rotation and skew are not followed.
// Main thread only.
class ClippingRectangleNode : public Node {
public:
    // Null when the init fails.
    static ClippingRectangleNode* create();
    static ClippingRectangleNode* create(const Rect& clippingRegion);

    const Rect& getClippingRegion() const { return _clipRegion; }
    void setClippingRegion(const Rect& clippingRegion) { _clipRegion = clippingRegion; }
    bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    ClippingRectangleNode() = default;

private:
    void onBeforeVisitScissor();
    void onAfterVisitScissor();

    Rect _clipRegion;
    bool _clippingEnabled = true;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;
    // The enclosing scissor state, given back after the subtree.
    GLboolean _enclosingEnabled = GL_FALSE;
    GLint _enclosingBox[4] = {0, 0, 0, 0};
    // Whether the step before the subtree set a scissor for the step after to undo.
    bool _scissorApplied = false;
};

}  // namespace stage2d
