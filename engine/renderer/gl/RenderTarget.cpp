/*
 * Builds the surfaces a frame buffer draws into, either a texture or a GL renderbuffer. Each
 * create function allocates an object, runs its init and passes both results to
 * autoreleasedOrNull. The two renderbuffer classes share makeStorage and differ in the storage
 * format they hand it. The base init only records the size, so the derived init functions make the
 * actual texture or buffer, and the destructors give it up.
 */
#include "renderer/gl/RenderTarget.h"

#include <new>
#include <vector>

#include "foundation/base/AutoreleasedOrNull.h"
#include "renderer/gl/GLTexture.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d::experimental {

bool RenderTargetBase::init(unsigned int width, unsigned int height) {
    _width = width;
    _height = height;
    return true;
}

RenderTarget* RenderTarget::create(unsigned int width, unsigned int height, PixelFormat format) {
    // A failed allocation gives null here, and the && below then keeps init from being called on
    // it.
    auto* target = new (std::nothrow) RenderTarget();
    return autoreleasedOrNull(target, target && target->init(width, height, format));
}

bool RenderTarget::init(unsigned int width, unsigned int height, PixelFormat format) {
    if (!RenderTargetBase::init(width, height)) {
        return false;
    }
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return false;
    }
    // Four bytes per pixel are reserved whatever the format: 256 x 128 gives 131072 bytes.
    // Widening width first makes the product use size_t rather than 32-bit unsigned arithmetic.
    const std::vector<unsigned char> zeros(static_cast<std::size_t>(width) * height * 4, 0);
    if (!texture->initWithData(zeros.data(), static_cast<ssize_t>(zeros.size()), format, static_cast<int>(width),
                               static_cast<int>(height), Size(static_cast<float>(width), static_cast<float>(height)))) {
        texture->release();
        return false;
    }
    // The reference from new passes to this object, and the destructor releases it.
    _texture = texture;
    return true;
}

GLTexture* RenderTarget::getTexture() const { return _texture; }

RenderTarget::~RenderTarget() {
    if (_texture) {
        _texture->release();
    }
}

RenderTargetRenderBuffer* RenderTargetRenderBuffer::create(unsigned int width, unsigned int height) {
    auto* target = new (std::nothrow) RenderTargetRenderBuffer();
    return autoreleasedOrNull(target, target && target->init(width, height));
}

bool RenderTargetRenderBuffer::init(unsigned int width, unsigned int height) {
    // Uses the format held at this moment, so setFormat must come before init to have an effect.
    return makeStorage(width, height, _format);
}

bool RenderTargetRenderBuffer::makeStorage(unsigned int width, unsigned int height, GLenum format) {
    if (!RenderTargetBase::init(width, height)) {
        return false;
    }
    _format = format;
    GLint previous = 0;
    // The caller's renderbuffer binding is saved and put back below, because allocating storage
    // requires binding the new buffer.
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    if (_colorBuffer) {
        glDeleteRenderbuffers(1, &_colorBuffer);  // a second init replaces the storage
    }
    glGenRenderbuffers(1, &_colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, _format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    return true;
}

RenderTargetRenderBuffer::~RenderTargetRenderBuffer() {
    // A name that the current context does not know as a renderbuffer is left alone.
    if (_colorBuffer && glIsRenderbuffer(_colorBuffer)) {
        glDeleteRenderbuffers(1, &_colorBuffer);
    }
}

RenderTargetDepthStencil* RenderTargetDepthStencil::create(unsigned int width, unsigned int height) {
    auto* target = new (std::nothrow) RenderTargetDepthStencil();
    return autoreleasedOrNull(target, target && target->init(width, height));
}

bool RenderTargetDepthStencil::init(unsigned int width, unsigned int height) {
    // The format is fixed here and overwrites _format, so an earlier setFormat does not change
    // what is allocated.
    return makeStorage(width, height, GL_DEPTH24_STENCIL8);
}

}  // namespace stage2d::experimental
