#pragma once

#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/RenderState.h"
#include "support/GLContext.h"

namespace stage2d::test {

// GL tests of the GL layer: a current context, an empty state cache with zero
// counters, and a fresh default state block whose values GL really holds.
class GLLayerTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        GL::invalidateStateCache();
        GL::resetStateCacheCounters();
        RenderState::finalize();
        RenderState::initialize();
        // What a new state block believes: blending on with ONE/ZERO, depth test
        // on, depth writes off, depth function LESS.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    void TearDown() override {
        RenderState::finalize();
        GL::invalidateStateCache();
    }
};

inline GLint glInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

inline bool glFlag(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

}  // namespace stage2d::test
