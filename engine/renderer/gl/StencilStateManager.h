#pragma once

#include <epoxy/gl.h>

namespace stage2d {

// Nested stencil clipping. Each clipping level claims one stencil bit: before
// its shape is drawn the level's bit is cleared over the whole target and the
// shape then marks it (or, inverted, unmarks it); the clipped content is drawn
// only where this level's bit and every enclosing level's bit are set; after
// the content the saved stencil state comes back. The three steps run in
// order, nested properly, from custom render commands of clipping nodes.
//
// The layer counter is shared by every manager. The stencil buffer has 8
// bits, so at most 8 levels nest: a deeper level is refused (logged): its
// shape is drawn nowhere and its content is clipped by the outer levels only,
// which stay intact.
// Main thread only.
class StencilStateManager {
public:
    static constexpr int kMaxStencilLayers = 8;

    StencilStateManager() = default;

    void setAlphaThreshold(GLfloat alphaThreshold) { _alphaThreshold = alphaThreshold; }
    GLfloat getAlphaThreshold() const { return _alphaThreshold; }
    void setInverted(bool inverted) { _inverted = inverted; }
    bool isInverted() const { return _inverted; }

    // Before the stencil shape is drawn.
    void onBeforeVisit();
    // After the stencil shape, before the clipped content.
    void onAfterDrawStencil();
    // After the clipped content.
    void onAfterVisit();

    // The innermost active level (-1 when no clipping is active).
    static int currentLayer();

private:
    void drawFullScreenQuadClearStencil();

    GLfloat _alphaThreshold = 1.0f;
    bool _inverted = false;
    // Set when this level was beyond the stencil's bits and clips nothing.
    bool _refused = false;

    GLboolean _currentStencilEnabled = GL_FALSE;
    GLuint _currentStencilWriteMask = ~0u;
    GLenum _currentStencilFunc = GL_ALWAYS;
    GLint _currentStencilRef = 0;
    GLuint _currentStencilValueMask = ~0u;
    GLenum _currentStencilFail = GL_KEEP;
    GLenum _currentStencilPassDepthFail = GL_KEEP;
    GLenum _currentStencilPassDepthPass = GL_KEEP;
    GLboolean _currentDepthWriteMask = GL_TRUE;
    GLboolean _currentAlphaTestEnabled = GL_FALSE;
    GLenum _currentAlphaTestFunc = GL_ALWAYS;
    GLclampf _currentAlphaTestRef = 1.0f;
    GLint _mask_layer_le = 0;
    GLboolean _currentColorWriteMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

}  // namespace stage2d
