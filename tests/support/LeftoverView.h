#pragma once
// A counting view (CountingView.h) drawn into the test's off-screen target,
// its back buffer, whose every swap leaves the buffers filled with leftovers,
// as a real swap may: the back buffer and every frame buffer the engine has.
// A frame start that runs late, early, in the wrong frame buffer or not at
// all shows in the picture as leftover pixels. Header only, for suites that
// link the renderer.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/gl/FrameBuffer.h"
#include "support/CountingView.h"
#include "support/GLContext.h"

namespace stage2d::test {

using Pixel = std::array<uint8_t, 4>;
// What a swap leaves behind; no scene of a test draws it.
inline constexpr Pixel kLeftover{255, 0, 255, 255};

// Fills a complete frame buffer with leftovers: the colour above, the nearest
// depth and a stencil pattern, whatever the masks and the scissor box; the
// GL state is as it was afterwards.
inline void fillWithLeftovers(GLuint framebuffer) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        GLboolean colourMask[4] = {};
        GLboolean depthMask = GL_TRUE;
        GLint stencilMask = 0;
        GLfloat clearColour[4] = {};
        GLfloat clearDepth = 1;
        GLint clearStencil = 0;
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(kLeftover[0] / 255.0f, kLeftover[1] / 255.0f, kLeftover[2] / 255.0f, kLeftover[3] / 255.0f);
        glClearDepth(0);
        glClearStencil(0x5A);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
        glDepthMask(depthMask);
        glStencilMask(static_cast<GLuint>(stencilMask));
        glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
        glClearDepth(clearDepth);
        glClearStencil(clearStencil);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// The leftover pixels of the bound read frame buffer's `width` x `height`
// from the origin: what a frame drew on without clearing it first.
inline int leftoverPixels(int width, int height) {
    std::vector<uint8_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    int found = 0;
    for (size_t i = 0; i + 3 < picture.size(); i += 4) {
        if (Pixel{picture[i], picture[i + 1], picture[i + 2], picture[i + 3]} == kLeftover) ++found;
    }
    return found;
}

class LeftoverView : public CountingView {
public:
    LeftoverView(DrivenGameClock& clock, const std::chrono::milliseconds& work,
                 const std::unique_ptr<OffscreenTarget>& backBuffer)
        : CountingView(clock, work), _backBuffer(backBuffer) {}
    void swapBuffers() override {
        CountingView::swapBuffers();
        if (ended) return;
        const GLuint back = _backBuffer->framebuffer();
        fillWithLeftovers(back);
        for (experimental::FrameBuffer* frameBuffer : experimental::FrameBuffer::getAllFrameBuffers()) {
            if (frameBuffer->getFBO() != 0 && frameBuffer->getFBO() != back) fillWithLeftovers(frameBuffer->getFBO());
        }
    }

private:
    const std::unique_ptr<OffscreenTarget>& _backBuffer;
};

}  // namespace stage2d::test
