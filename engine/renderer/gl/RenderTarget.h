#pragma once

#include <cstdint>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"
#include "renderer/texture/PixelFormat.h"

namespace stage2d {

class GLTexture;
class Texture2D;

namespace experimental {

// What a frame buffer draws into: a texture (read later as an image) or a
// renderbuffer (colour or depth-stencil). Main thread only.
class RenderTargetBase : public Ref {
public:
    enum class Type { RenderBuffer = 0, Texture2D = 1 };

    virtual GLTexture* getTexture() const { return nullptr; }
    virtual GLuint getBuffer() const { return 0; }
    unsigned int getWidth() const { return _width; }
    unsigned int getHeight() const { return _height; }
    Type getType() const { return _type; }

    bool init(unsigned int width, unsigned int height);

protected:
    explicit RenderTargetBase(Type type) : _type(type) {}

    Type _type;
    unsigned int _width = 0;
    unsigned int _height = 0;
};

// A colour target backed by a texture of width x height zero pixels.
class RenderTarget : public RenderTargetBase {
public:
    static RenderTarget* create(unsigned int width, unsigned int height, PixelFormat format = PixelFormat::RGBA8888);
    bool init(unsigned int width, unsigned int height, PixelFormat format);
    ~RenderTarget() override;

    GLTexture* getTexture() const override;
    Texture2D* getTexture2D() const { return _texture; }

protected:
    RenderTarget() : RenderTargetBase(Type::Texture2D) {}

    Texture2D* _texture = nullptr;
};

// A colour renderbuffer (GL_RGBA4 unless another storage format is given).
class RenderTargetRenderBuffer : public RenderTargetBase {
public:
    static RenderTargetRenderBuffer* create(unsigned int width, unsigned int height);
    bool init(unsigned int width, unsigned int height);
    ~RenderTargetRenderBuffer() override;

    GLuint getBuffer() const override { return _colorBuffer; }
    void setFormat(GLenum format) { _format = format; }
    GLenum getFormat() const { return _format; }

protected:
    RenderTargetRenderBuffer() : RenderTargetBase(Type::RenderBuffer) {}
    bool makeStorage(unsigned int width, unsigned int height, GLenum format);

    GLenum _format = GL_RGBA4;
    GLuint _colorBuffer = 0;
};

// A combined 24-bit depth and 8-bit stencil renderbuffer.
class RenderTargetDepthStencil : public RenderTargetRenderBuffer {
public:
    static RenderTargetDepthStencil* create(unsigned int width, unsigned int height);
    bool init(unsigned int width, unsigned int height);

protected:
    RenderTargetDepthStencil() = default;
};

}  // namespace experimental
}  // namespace stage2d
