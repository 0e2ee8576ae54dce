#pragma once

#include <cstddef>

#include "foundation/math/Mat4.h"

namespace stage2d {

class EventListenerCustom;

// What the GL layer needs from the layers above it: the director's matrix
// stacks, frame clock, draw statistics and event dispatcher, and the
// configuration's GL capabilities. The director (or a test) derives from this
// class and installs itself with setGLEnvironment; every method has a
// stand-alone default so that the GL layer works before any director exists:
// identity matrices, frame 0 at 60 frames a second, no statistics, listeners
// kept by nobody, vertex array objects on, one light of each kind.
// Main thread only.
class GLEnvironment {
public:
    enum class MatrixStack { ModelView, Projection };

    virtual ~GLEnvironment() = default;

    // Top of projection stack `index` (0 is the main one).
    virtual Mat4 projectionMatrix(std::size_t index) const;
    virtual std::size_t projectionStackCount() const;
    // Top of the model-view stack.
    virtual Mat4 modelViewMatrix() const;
    // Push the stack and load the identity on its new top; pop undoes it.
    virtual void pushIdentity(MatrixStack stack);
    virtual void popMatrix(MatrixStack stack);
    // Back to one identity matrix per stack (the state cache's invalidation).
    virtual void resetMatrixStacks();

    // Frames drawn since start and the seconds between frames.
    virtual unsigned int frameCount() const;
    virtual float animationInterval() const;

    // Drawing done outside the renderer's batches (the stencil's full-screen quad).
    virtual void addDrawnBatch(std::size_t vertices);

    // Custom-event listeners of the GL layer ("config_file_loaded"); the
    // dispatcher retains what it is given.
    virtual void addCustomListener(EventListenerCustom* listener, int fixedPriority);
    virtual void removeCustomListener(EventListenerCustom* listener);

    virtual bool supportsShareableVAO() const;
    virtual int maxDirectionalLightsInShader() const;
    virtual int maxPointLightsInShader() const;
    virtual int maxSpotLightsInShader() const;
};

// Not owned; null restores the defaults.
void setGLEnvironment(GLEnvironment* environment);
GLEnvironment& glEnvironment();

}  // namespace stage2d
