#pragma once

#include <cstdint>
#include <set>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"
#include "renderer/gl/RenderTarget.h"

namespace stage2d {

class GLView;

namespace experimental {

// The fraction of a target a camera draws into.
struct Viewport {
    float _left = 0.0f;
    float _bottom = 0.0f;
    float _width = 1.0f;
    float _height = 1.0f;
};

// An off-screen drawing target: one GL framebuffer object with one colour
// target and an optional depth-stencil target, and its own clear values. One
// default frame buffer wraps the framebuffer the GL view had bound when it
// was made (it owns nothing and attaches nothing). Every live frame buffer is
// listed, so the director can clear them all at the start of each frame.
// Main thread only.
class FrameBuffer : public Ref {
public:
    static FrameBuffer* create(uint8_t fid, unsigned int width, unsigned int height);
    // Null without a view; made once, on the first call with one.
    static FrameBuffer* getOrCreateDefaultFBO(GLView* view);
    static void applyDefaultFBO();
    static void clearAllFBOs();
    static const std::set<FrameBuffer*>& getAllFrameBuffers();

    ~FrameBuffer() override;
    bool init(uint8_t fid, unsigned int width, unsigned int height);
    bool initWithGLView(GLView* view);

    // Binds this frame buffer (remembering the one bound before), attaching
    // targets changed since the last apply.
    void applyFBO();
    // Binds what applyFBO found bound.
    void restoreFBO();
    // Clears colour, depth and stencil to this frame buffer's values.
    void clearFBO();

    // Ignored for the default frame buffer, for null and for a size other
    // than the frame buffer's.
    void attachRenderTarget(RenderTargetBase* renderTarget);
    // Null detaches; other sizes are ignored.
    void attachDepthStencilTarget(RenderTargetDepthStencil* renderTarget);

    GLuint getFBO() const { return _fbo; }
    GLuint getFID() const { return _fid; }
    void setClearColor(const Color4F& color) { _clearColor = color; }
    void setClearDepth(float depth) { _clearDepth = depth; }
    void setClearStencil(int8_t stencil) { _clearStencil = stencil; }
    const Color4F& getClearColor() const { return _clearColor; }
    float getClearDepth() const { return _clearDepth; }
    int8_t getClearStencil() const { return _clearStencil; }
    RenderTargetBase* getRenderTarget() const { return _rt; }
    RenderTargetDepthStencil* getDepthStencilTarget() const { return _rtDepthStencil; }
    bool isDefaultFBO() const { return _isDefault; }
    unsigned int getWidth() const { return _width; }
    unsigned int getHeight() const { return _height; }

protected:
    FrameBuffer();

    GLuint _fbo = 0;
    GLuint _previousFBO = 0;
    bool _fboBindingDirty = true;
    uint8_t _fid = 0;
    Color4F _clearColor;
    float _clearDepth = 1.0f;
    int8_t _clearStencil = 0;
    unsigned int _width = 0;
    unsigned int _height = 0;
    RenderTargetBase* _rt = nullptr;
    RenderTargetDepthStencil* _rtDepthStencil = nullptr;
    bool _isDefault = false;
};

}  // namespace experimental
}  // namespace stage2d
