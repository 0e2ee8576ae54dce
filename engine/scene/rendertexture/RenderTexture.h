#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Rect.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/image/Image.h"
#include "renderer/texture/PixelFormat.h"
#include "scene/node/Node.h"

namespace stage2d {

class Sprite;
class Texture2D;

// A node that owns an off-screen frame buffer with a texture as its colour
// target, shown through a vertically flipped sprite child. What is visited
// between begin and end lands in the texture instead of on the screen. All GL
// work runs in render commands, in the order they were queued, so begin, the
// visits and end may come from anywhere during a frame's visit; each queued
// command holds the node until the renderer has run it or dropped it, so the
// commands never outlive it.
//
// The picture is kept between frames (nothing clears it but the calls that
// say so) and is not restored after a loss of the GL context. Main thread only.
class RenderTexture : public Node {
public:
    using SaveFileCallback = std::function<void(RenderTexture*, const std::string&)>;

    // Null (logged) when a size in pixels is not positive or beyond what a
    // texture can hold, the pixel format is not one a texture can be drawn
    // into, the depth-stencil format is refused, or the frame buffer is
    // incomplete.
    static RenderTexture* create(int width, int height, PixelFormat format, GLuint depthStencilFormat);
    static RenderTexture* create(int width, int height, PixelFormat format);
    static RenderTexture* create(int width, int height);

    // Sizes in points; the texture has them times the content scale factor.
    bool initWithWidthAndHeight(int width, int height, PixelFormat format, GLuint depthStencilFormat = 0);

    Sprite* getSprite() const { return _sprite; }
    // Retains the new sprite and releases the old; the children stay as they
    // are. Without a sprite the node draws nothing and begin and end do nothing.
    void setSprite(Sprite* sprite);
    void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }

    // Renders one tile of a larger picture: the texture's origin within the
    // full rectangle (points) and the full viewport (pixels). A full rectangle
    // or viewport without area is refused (logged) and nothing changes.
    void setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport);

    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setClearDepth(float depth) { _clearDepth = depth; }
    float getClearDepth() const { return _clearDepth; }
    void setClearStencil(int stencil) { _clearStencil = stencil; }
    int getClearStencil() const { return _clearStencil; }
    void setClearFlags(GLbitfield flags) { _clearFlags = flags; }
    GLbitfield getClearFlags() const { return _clearFlags; }
    // With auto-draw the other children are drawn into the texture every frame.
    void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
    bool isAutoDraw() const { return _autoDraw; }

    // A begin while one is open does nothing (with a log line): its group
    // would be queued inside itself. Clearing and auto-draw then work inside
    // the open one and leave it open.
    virtual void begin();
    virtual void beginWithClear(float r, float g, float b, float a);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue);
    // An end without a begin that took effect does nothing.
    virtual void end();
    void clear(float r, float g, float b, float a);
    virtual void clearDepth(float depthValue);
    // Queued like clearDepth, so it clears this texture's stencil, not the
    // frame buffer bound at the moment of the call.
    virtual void clearStencil(int stencilValue);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                GLbitfield flags);

    // The texture's pixels, first row at the top with flip (as the scene
    // appeared), bottom-up without. Null without a texture; the caller owns
    // (releases) the image.
    Image* newImage(bool flipImage = true);

    // Queues writing the texture below the writable folder when the renderer
    // reaches it. ".png" in the lower-cased name writes a PNG (with `isRGBA`
    // keeping alpha), anything else goes the JPEG way; the image layer picks
    // the encoding from the extension. False for a name that is empty,
    // absolute or climbs out of the folder (".."). The callback gets the full
    // path after a successful write only; a failed write is logged.
    bool saveToFile(const std::string& filename, bool isRGBA = true, const SaveFileCallback& callback = nullptr);
    bool saveToFile(const std::string& filename, Image::Format format, bool isRGBA = true,
                    const SaveFileCallback& callback = nullptr);

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // The texture's size in pixels (0 x 0 before a successful init).
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    Texture2D* getTexture() const { return _texture; }

    RenderTexture();

protected:
    ~RenderTexture() override;

    void onBegin();
    void onEnd();
    void onClear();
    void onClearDepth();
    void onClearStencil();
    void onSaveToFile(const std::string& fullPath, bool isRGBA, const SaveFileCallback& callback);

private:
    // Queues the command with `work` as its callback, holding this node until
    // the command has run or the renderer dropped it (then `dropped` runs).
    void queue(CustomCommand& command, std::function<void()> work, std::function<void()> dropped = nullptr);
    // A group command without a queue of its own (made with no renderer)
    // would leave its commands nowhere to go.
    bool canRender() const { return _sprite && _fbo && _groupCommand.getRenderQueueID() > 0; }
    void fitProjection();

    bool _keepMatrix = false;
    Rect _rtTextureRect;
    Rect _fullRect;
    Rect _fullViewport;
    GLuint _fbo = 0;
    GLuint _depthRenderBuffer = 0;
    GLint _oldFBO = 0;
    // Also held by the sprite; held here as well so that reading the pixels
    // never needs the sprite.
    Texture2D* _texture = nullptr;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    PixelFormat _pixelFormat = PixelFormat::RGBA8888;

    GLbitfield _clearFlags = 0;
    Color4F _clearColor{0, 0, 0, 0};
    float _clearDepth = 0.0f;
    int _clearStencil = 0;
    bool _autoDraw = false;
    Sprite* _sprite = nullptr;
    // Begins that took effect and wait for their end.
    int _openBegins = 0;

    GroupCommand _groupCommand;
    CustomCommand _beginWithClearCommand;
    CustomCommand _clearDepthCommand;
    CustomCommand _clearStencilCommand;
    CustomCommand _clearCommand;
    CustomCommand _beginCommand;
    CustomCommand _endCommand;
    // One command per save, so several saves in a frame each write their own
    // file; a save's entry goes at a later save once its command has run or
    // was dropped.
    struct PendingSave {
        CustomCommand command;
        bool done = false;
    };
    std::list<PendingSave> _saves;

    Mat4 _oldTransMatrix;
    Mat4 _oldProjMatrix;
    Mat4 _transformMatrix;
    Mat4 _projectionMatrix;
};

}  // namespace stage2d
