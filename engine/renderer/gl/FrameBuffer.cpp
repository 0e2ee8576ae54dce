/*
 * Wraps GL framebuffer objects: each instance either generates its own or adopts the one bound
 * when the default is set up. Attaching a target only stores it and marks the bindings dirty; the
 * GL attachments are made the next time applyFBO binds the object. applyFBO remembers the binding
 * it replaces and restoreFBO puts it back, so the two are used as a pair, as clearFBO does. Every
 * live instance is also in a shared set, which clearAllFBOs walks.
 */
#include "renderer/gl/FrameBuffer.h"

#include <new>
#include <vector>

#include "foundation/base/AutoreleasedOrNull.h"
#include "renderer/gl/GLTexture.h"

namespace stage2d::experimental {

namespace {

// Not an owning reference: the object is autoreleased, and its destructor resets this to null so
// that no dangling pointer is handed out.
FrameBuffer* g_defaultFBO = nullptr;

// Being a function-local static, the set is built on first use, so it exists before the first
// constructor inserts into it.
std::set<FrameBuffer*>& liveFrameBuffers() {
    static std::set<FrameBuffer*> all;
    return all;
}

GLuint boundFramebuffer() {
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return static_cast<GLuint>(name);
}

}  // namespace

FrameBuffer::FrameBuffer() : _clearColor(0.0f, 0.0f, 0.0f, 1.0f) { liveFrameBuffers().insert(this); }

FrameBuffer::~FrameBuffer() {
    if (_rt) {
        _rt->release();
    }
    if (_rtDepthStencil) {
        _rtDepthStencil->release();
    }
    // The default frame buffer wraps the view's framebuffer: not ours to delete.
    if (!_isDefault && _fbo) {
        glDeleteFramebuffers(1, &_fbo);
    }
    _fbo = 0;
    liveFrameBuffers().erase(this);
    if (g_defaultFBO == this) {
        g_defaultFBO = nullptr;
    }
}

const std::set<FrameBuffer*>& FrameBuffer::getAllFrameBuffers() { return liveFrameBuffers(); }

FrameBuffer* FrameBuffer::create(uint8_t fid, unsigned int width, unsigned int height) {
    auto* frameBuffer = new (std::nothrow) FrameBuffer();
    return autoreleasedOrNull(frameBuffer, frameBuffer && frameBuffer->init(fid, width, height));
}

// glGenFramebuffers only reserves a name; the first bind creates the object, hence the bind
// followed at once by a return to the previous binding. Nothing is attached yet.
bool FrameBuffer::init(uint8_t fid, unsigned int width, unsigned int height) {
    _fid = fid;
    _width = width;
    _height = height;
    const GLuint previous = boundFramebuffer();
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    return true;
}

// Adopts whatever framebuffer is bound at this moment, so the view's own must be bound when this
// runs. The view itself is only checked for null.
bool FrameBuffer::initWithGLView(GLView* view) {
    if (!view) {
        return false;
    }
    _fbo = boundFramebuffer();
    return true;
}

// The view matters only while no default exists; later calls return the existing one and ignore
// the argument. After a failure the pointer stays null, so the next call tries again.
FrameBuffer* FrameBuffer::getOrCreateDefaultFBO(GLView* view) {
    if (!g_defaultFBO) {
        auto* frameBuffer = new (std::nothrow) FrameBuffer();
        if (frameBuffer && frameBuffer->initWithGLView(view)) {
            frameBuffer->_isDefault = true;
            frameBuffer->autorelease();
            g_defaultFBO = frameBuffer;
        } else {
            delete frameBuffer;
        }
    }
    return g_defaultFBO;
}

void FrameBuffer::applyDefaultFBO() {
    if (g_defaultFBO) {
        g_defaultFBO->applyFBO();
    }
}

void FrameBuffer::clearAllFBOs() {
    // A copy: clearing runs no user code, but the set must not change under
    // the walk if it ever does.
    const std::vector<FrameBuffer*> all(liveFrameBuffers().begin(), liveFrameBuffers().end());
    for (FrameBuffer* frameBuffer : all) {
        frameBuffer->clearFBO();
    }
}

// Holds just one saved binding: applying the same object twice without a restore overwrites it
// with this object's own name. Different objects can nest if restored in reverse order.
void FrameBuffer::applyFBO() {
    _previousFBO = boundFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    if (_fboBindingDirty && !_isDefault) {
        // Without a colour target the colour attachment is emptied, so no
        // earlier target lingers.
        if (_rt && _rt->getType() == RenderTargetBase::Type::Texture2D && _rt->getTexture()) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _rt->getTexture()->getName(),
                                   0);
        } else {
            // With no target the name passed is 0, which detaches whatever was there, texture or
            // renderbuffer.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      _rt ? _rt->getBuffer() : 0);
        }
        // One renderbuffer serves both depth and stencil; 0 empties both attachment points.
        const GLuint depthStencil = _rtDepthStencil ? _rtDepthStencil->getBuffer() : 0;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        _fboBindingDirty = false;
    }
    (void)glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void FrameBuffer::restoreFBO() { glBindFramebuffer(GL_FRAMEBUFFER, _previousFBO); }

void FrameBuffer::clearFBO() {
    applyFBO();
    // glClear obeys the write masks, and between draws depth writes are
    // usually off: open every mask for the clear and put them back after.
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    GLint stencilMask = 0;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);

    // Unlike the write masks, these clear values stay set in the GL state afterwards.
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClearDepth(_clearDepth);
    glClearStencil(_clearStencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
    restoreFBO();
}

// A null target or one whose size differs from the frame buffer's is silently ignored, leaving the
// current target in place.
void FrameBuffer::attachRenderTarget(RenderTargetBase* renderTarget) {
    if (_isDefault || !renderTarget || renderTarget->getWidth() != _width || renderTarget->getHeight() != _height) {
        return;
    }
    // Retain before release: if the same target is attached again, releasing first could destroy
    // it.
    renderTarget->retain();
    if (_rt) {
        _rt->release();
    }
    _rt = renderTarget;
    _fboBindingDirty = true;
}

// Here null is accepted and detaches the current target, while a size mismatch is still ignored.
void FrameBuffer::attachDepthStencilTarget(RenderTargetDepthStencil* renderTarget) {
    if (_isDefault) {
        return;
    }
    if (renderTarget && (renderTarget->getWidth() != _width || renderTarget->getHeight() != _height)) {
        return;
    }
    if (renderTarget) {
        renderTarget->retain();
    }
    if (_rtDepthStencil) {
        _rtDepthStencil->release();
    }
    _rtDepthStencil = renderTarget;
    _fboBindingDirty = true;
}

}  // namespace stage2d::experimental
