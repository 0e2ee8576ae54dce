/*
 * Sends drawing into a texture through one frame buffer object, then hands the GL state back.
 * attachTexture has to succeed before a capture is of use. beginCapture keeps the replaced binding
 * and clear colour in members and endCapture reads them back, so the two calls come in pairs; a
 * second begin before the end would overwrite what was saved.
 */
#include "scene/grid/Grabber.h"

#include "foundation/base/Log.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d {

Grabber::Grabber() { glGenFramebuffers(1, &_frameBuffer); }

Grabber::~Grabber() {
    if (_frameBuffer) glDeleteFramebuffers(1, &_frameBuffer);
}

bool Grabber::attachTexture(Texture2D* texture) {
    if (!texture || !_frameBuffer) return false;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0);
    // The status query describes the frame buffer bound at that moment, so it comes before the
    // caller's binding is put back, which happens on success and failure alike.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("Grabber: the frame buffer is incomplete with the texture (status 0x%x)", status);
        return false;
    }
    return true;
}

void Grabber::beginCapture(Texture2D* texture) {
    (void)texture;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_previousFrameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, _previousClearColor);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Grabber::endCapture(Texture2D* texture) {
    (void)texture;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_previousFrameBuffer));
    glClearColor(_previousClearColor[0], _previousClearColor[1], _previousClearColor[2], _previousClearColor[3]);
}

}  // namespace stage2d
