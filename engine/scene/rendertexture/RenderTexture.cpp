/*
 * Lets nodes be drawn into a texture that a sprite then shows, and reads that texture back as an
 * image or a file. Calls such as begin, clear and end draw nothing themselves: they queue commands
 * inside a render group, and the on... methods do the GL work when the renderer reaches them.
 * Whatever is visited between begin and end lands in the same group, so it runs with the frame
 * buffer bound. Clear values, matrices and the viewport rectangles are members shared by the
 * queueing and running halves, and the commands read them at run time.
 */
#include "scene/rendertexture/RenderTexture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/FileUtils.h"
#include "renderer/core/Configuration.h"
#include "renderer/core/Renderer.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

namespace {

using MatrixStack = Director::MatrixStackType;

// Asks GL instead of assuming 0, because some platforms draw the screen through a frame buffer
// with another name, and render textures may be nested.
GLint boundFramebuffer() {
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

// Formats a texture can be drawn into; the compressed ones and the "keep the
// source's" markers are not.
bool isRenderableFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::BGRA8888:
        case PixelFormat::RGBA8888:
        case PixelFormat::RGB888:
        case PixelFormat::RGB565:
        case PixelFormat::A8:
        case PixelFormat::I8:
        case PixelFormat::AI88:
        case PixelFormat::RGBA4444:
        case PixelFormat::RGB5A1:
            return true;
        default:
            return false;
    }
}

// 0 is accepted and means that no depth or stencil buffer is attached.
bool isDepthStencilFormat(GLuint format) {
    switch (format) {
        case 0:
        case GL_DEPTH_COMPONENT16:
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH24_STENCIL8:
        case GL_STENCIL_INDEX8:
            return true;
        default:
            return false;
    }
}

// A side in pixels: the points times the scale, refused (0) when not positive
// or larger than a texture may be.
int pixelSide(int points, float scale) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Worked out in double so that large sides stay exact. 101 points at scale 0.5 make 50.5,
    // which is cut to 50; the negated comparison below also refuses a NaN scale.
    const double pixels = static_cast<double>(points) * static_cast<double>(scale);
    if (!(pixels >= 1.0) || pixels > static_cast<double>(maxSize)) return 0;
    return truncateToInt32(pixels);
}

// The smallest power of two not below the value: 480 gives 512, and 512 stays 512. The doubling
// can't overflow here, since the callers pass sides already limited by the largest texture size.
int nextPowerOfTwo(int value) {
    int power = 1;
    while (power < value) power <<= 1;
    return power;
}

// A name below the writable folder: relative, not empty, and never climbing
// out of it.
bool staysInsideFolder(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    // Compares whole path components, so "a..b.png" passes while "shots/../x.png" is refused, even
    // though that path would end up inside the folder again.
    for (const auto& part : std::filesystem::path(name)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

RenderTexture::RenderTexture() = default;

// Gives back the node's own references to the sprite and the texture, then deletes the GL objects.
// Unset members are skipped, so this also cleans up after an init that stopped halfway.
RenderTexture::~RenderTexture() {
    if (_sprite) _sprite->release();
    if (_texture) _texture->release();
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_depthRenderBuffer) glDeleteRenderbuffers(1, &_depthRenderBuffer);
}

RenderTexture* RenderTexture::create(int width, int height, PixelFormat format, GLuint depthStencilFormat) {
    auto* texture = new (std::nothrow) RenderTexture();
    return autoreleasedOrNull(texture,
                              texture && texture->initWithWidthAndHeight(width, height, format, depthStencilFormat));
}

RenderTexture* RenderTexture::create(int width, int height, PixelFormat format) {
    return create(width, height, format, 0);
}

RenderTexture* RenderTexture::create(int width, int height) { return create(width, height, PixelFormat::RGBA8888, 0); }

// Builds the texture, the frame buffer with its optional depth-stencil buffer, and the sprite that
// shows the result. Width and height are in points; the content scale factor turns them into
// pixels. Formats and sizes are checked before anything is allocated.
bool RenderTexture::initWithWidthAndHeight(int width, int height, PixelFormat format, GLuint depthStencilFormat) {
    // A second init would overwrite the GL names and the texture pointer, and the first set would
    // never be deleted.
    if (_fbo) {
        log("RenderTexture: already made");
        return false;
    }
    if (!isRenderableFormat(format)) {
        log("RenderTexture: pixel format %d cannot be drawn into", static_cast<int>(format));
        return false;
    }
    if (!isDepthStencilFormat(depthStencilFormat)) {
        log("RenderTexture: depth-stencil format 0x%x refused", depthStencilFormat);
        return false;
    }
    const float scale = Director::getInstance()->getContentScaleFactor();
    const int pixelsWide = pixelSide(width, scale);
    const int pixelsHigh = pixelSide(height, scale);
    if (pixelsWide == 0 || pixelsHigh == 0) {
        log("RenderTexture: a size of %d x %d points at scale %g has no texture", width, height,
            static_cast<double>(scale));
        return false;
    }
    // The rectangles are in points and the viewport is in pixels. With these defaults onBegin gets
    // a viewport at (0, 0) that covers the drawn pixels, not the padding of a power-of-two
    // texture.
    _rtTextureRect = _fullRect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    _fullViewport = Rect(0, 0, static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));

    int textureWide = pixelsWide;
    int textureHigh = pixelsHigh;
    // Without support for other sizes the texture grows to powers of two: 480 x 320 pixels are
    // stored in 512 x 512, and the used size is handed over separately as the content size.
    if (!Configuration::getInstance()->supportsNPOT()) {
        textureWide = nextPowerOfTwo(pixelsWide);
        textureHigh = nextPowerOfTwo(pixelsHigh);
    }
    // Four bytes per pixel is the widest of the accepted formats, so the buffer is large enough
    // for each of them. The sides are widened before multiplying: 32768 x 32768 x 4 is 4294967296,
    // too much for a 32-bit int.
    const std::size_t bytes = static_cast<std::size_t>(textureWide) * static_cast<std::size_t>(textureHigh) * 4u;
    // Zeroed memory makes the texture start out transparent black in RGBA8888 instead of showing
    // whatever the memory held.
    void* zeros = std::calloc(bytes, 1);
    if (!zeros) {
        log("RenderTexture: no memory for %d x %d pixels", textureWide, textureHigh);
        return false;
    }
    auto* texture = new (std::nothrow) Texture2D();
    const bool made =
        texture && texture->initWithData(zeros, static_cast<ssize_t>(bytes), format, textureWide, textureHigh,
                                         Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh)));
    std::free(zeros);
    if (!made) {
        log("RenderTexture: the %d x %d texture could not be made", textureWide, textureHigh);
        if (texture) texture->release();
        return false;
    }
    _pixelFormat = format;

    // Both bindings are remembered here and put back before the status is acted on, so success and
    // failure alike leave the caller's GL bindings as they were.
    const GLint oldFBO = boundFramebuffer();
    GLint oldRenderBuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderBuffer);
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0);
    if (depthStencilFormat != 0) {
        glGenRenderbuffers(1, &_depthRenderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthRenderBuffer);
        // Sized like the texture, padding included, because OpenGL ES 2.0 calls a frame buffer
        // incomplete when its attachments differ in size.
        glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, textureWide, textureHigh);
        const GLenum attachment = depthStencilFormat == GL_STENCIL_INDEX8 ? GL_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, _depthRenderBuffer);
        // The packed format holds depth and stencil in one buffer, so the same buffer is attached
        // at both points.
        if (depthStencilFormat == GL_DEPTH24_STENCIL8) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
        }
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderBuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO));
    // The texture is still a local here and is released by hand. Zeroing the names keeps the
    // destructor from deleting them twice and lets init be called again.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("RenderTexture: the frame buffer is incomplete (0x%x)", status);
        texture->release();
        glDeleteFramebuffers(1, &_fbo);
        _fbo = 0;
        if (_depthRenderBuffer) glDeleteRenderbuffers(1, &_depthRenderBuffer);
        _depthRenderBuffer = 0;
        return false;
    }
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _texture = texture;  // our own reference from the constructor
    _texture->setAliasTexParameters();

    // The rectangle in points: the texture may be larger (powers of two).
    Sprite* sprite =
        Sprite::createWithTexture(_texture, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
    // What has been made by now already sits in members, so the destructor frees it.
    if (!sprite) {
        log("RenderTexture: no sprite for the texture");
        return false;
    }
    setSprite(sprite);
    // GL stores the bottom row of a drawn picture first, while sprites expect the top row first;
    // without the flip the picture would appear upside down.
    sprite->setFlippedY(true);
    // Blending into the texture leaves colours already multiplied by their alpha, so multiplying
    // again when the sprite is drawn would darken soft edges. For the same reason opacity has to
    // scale the colour as well as the alpha.
    sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    sprite->setOpacityModifyRGB(true);
    _autoDraw = false;
    addChild(sprite);
    return true;
}

// The new sprite is retained before the old one is released. Only the reference changes: the child
// list is left alone, and init adds its sprite there itself.
void RenderTexture::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    if (sprite) sprite->retain();
    if (_sprite) _sprite->release();
    _sprite = sprite;
}

// Makes this texture a window onto a larger virtual picture. rtBegin is where the texture starts
// within fullRect, and onBegin turns the distance into a viewport offset. Sizes without area are
// refused because onBegin divides by those of fullRect.
void RenderTexture::setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport) {
    if (!(fullRect.size.width > 0 && fullRect.size.height > 0 && fullViewport.size.width > 0 &&
          fullViewport.size.height > 0)) {
        log("RenderTexture: a virtual viewport needs a full rectangle and viewport with area");
        return;
    }
    _rtTextureRect.origin = rtBegin;
    _fullRect = fullRect;
    _fullViewport = fullViewport;
}

// --- queueing -------------------------------------------------------------------------------

void RenderTexture::queue(CustomCommand& command, std::function<void()> work, std::function<void()> dropped) {
    // The renderer reads the command, which lives in this node, whenever it
    // draws: the owner (a script) may have let go and the frame's pool emptied
    // by then. One reference per queuing, given back once the command has run
    // (the render's deletion delay keeps the node to the end of that pass) or
    // when the renderer drops it unrun.
    retain();
    command.init(_globalZOrder);
    command.func = [this, work = std::move(work)] {
        work();
        release();
    };
    // The dropped handler runs before the release because it may write to data inside this node,
    // such as the entry of a pending save.
    command.onDropped = [this, dropped = std::move(dropped)] {
        if (dropped) dropped();
        release();
    };
    Director::getInstance()->getRenderer()->addCommand(&command);
}

// Replaces the projection on top of the stack with the window's, then scales it so that the
// texture's size, and not the window's, fills the view. begin calls it on a pushed copy; onBegin
// calls it after saving the old matrix.
void RenderTexture::fitProjection() {
    Director* director = Director::getInstance();
    director->setProjection(director->getProjection());
    const Size window = director->getWinSizeInPixels();
    if (window.width <= 0 || window.height <= 0) return;
    // With a window 960 pixels wide and a texture 480 wide the ratio is 2, the bounds become -0.5
    // and 0.5, and the matrix stretches x by 2.
    const float widthRatio = window.width / static_cast<float>(_pixelsWide);
    const float heightRatio = window.height / static_cast<float>(_pixelsHigh);
    Mat4 orthographic;
    Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio, 1.0f / heightRatio,
                                      -1, 1, &orthographic);
    director->multiplyMatrix(MatrixStack::MATRIX_STACK_PROJECTION, orthographic);
}

// Opens the recording: pushes both matrix stacks, starts a render group and queues onBegin as its
// first command. Each begin that opens needs one end, or the stacks and the renderer's group stay
// pushed.
void RenderTexture::begin() {
    if (!canRender()) return;
    if (_openBegins > 0) {
        log("RenderTexture: begin while already begun; the open begin goes on");
        return;
    }
    Director* director = Director::getInstance();
    director->pushMatrix(MatrixStack::MATRIX_STACK_PROJECTION);
    // Copied before the fit, since onBegin loads this matrix at render time and does its own
    // fitting. With _keepMatrix set it is used exactly as it was at this moment.
    _projectionMatrix = director->getMatrix(MatrixStack::MATRIX_STACK_PROJECTION);
    director->pushMatrix(MatrixStack::MATRIX_STACK_MODELVIEW);
    _transformMatrix = director->getMatrix(MatrixStack::MATRIX_STACK_MODELVIEW);
    if (!_keepMatrix) fitProjection();

    Renderer* renderer = director->getRenderer();
    // The group command holds nothing itself: the begin command queued in its
    // queue holds the node, and the renderer reads the group command before
    // it runs or drops that one.
    _groupCommand.init(_globalZOrder);
    // The group command goes into the queue that is current now, and only then does its own queue
    // become the current one. In the reverse order the group would be queued inside itself.
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());
    queue(_beginCommand, [this] { onBegin(); });
    ++_openBegins;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue) {
    beginWithClear(r, g, b, a, depthValue, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue) {
    beginWithClear(r, g, b, a, depthValue, stencilValue,
                   GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The other overloads end here and differ only in the flags. The values are stored even when
// nothing can be rendered, and the automatic draw clears with the same ones. If a begin is already
// open, the clear joins that group.
void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                   GLbitfield flags) {
    setClearColor(Color4F(r, g, b, a));
    setClearDepth(depthValue);
    setClearStencil(stencilValue);
    setClearFlags(flags);
    if (!canRender()) return;
    begin();
    queue(_beginWithClearCommand, [this] { onClear(); });
}

// Does nothing without an open begin, so a stray call can't unbalance the matrix stacks.
void RenderTexture::end() {
    if (_openBegins == 0) return;
    --_openBegins;
    // Queued before the group is popped, so that onEnd is the last command inside the group and
    // not one in the outer queue.
    queue(_endCommand, [this] { onEnd(); });
    Director* director = Director::getInstance();
    director->getRenderer()->popGroup();
    director->popMatrix(MatrixStack::MATRIX_STACK_PROJECTION);
    director->popMatrix(MatrixStack::MATRIX_STACK_MODELVIEW);
}

void RenderTexture::clear(float r, float g, float b, float a) {
    const bool open = _openBegins > 0;
    beginWithClear(r, g, b, a);
    // Closes only what this call opened; inside a caller's begin and end the group stays open for
    // further drawing. If nothing could be rendered, end finds no open begin and returns.
    if (!open) end();
}

void RenderTexture::clearDepth(float depthValue) {
    // The value is kept in a member and read when the command runs, so a later change before the
    // render also applies to this clear.
    setClearDepth(depthValue);
    if (!canRender()) return;
    const bool open = _openBegins > 0;
    if (!open) begin();
    queue(_clearDepthCommand, [this] { onClearDepth(); });
    if (!open) end();
}

void RenderTexture::clearStencil(int stencilValue) {
    setClearStencil(stencilValue);
    if (!canRender()) return;
    const bool open = _openBegins > 0;
    if (!open) begin();
    queue(_clearStencilCommand, [this] { onClearStencil(); });
    if (!open) end();
}

// --- the commands' work ------------------------------------------------------------------------

void RenderTexture::onBegin() {
    // Runs at render time, when the stacks may hold something quite different from what begin saw.
    // The current matrices are kept for onEnd, and those captured by begin are loaded in their
    // place.
    Director* director = Director::getInstance();
    _oldProjMatrix = director->getMatrix(MatrixStack::MATRIX_STACK_PROJECTION);
    director->loadMatrix(MatrixStack::MATRIX_STACK_PROJECTION, _projectionMatrix);
    _oldTransMatrix = director->getMatrix(MatrixStack::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MatrixStack::MATRIX_STACK_MODELVIEW, _transformMatrix);
    if (!_keepMatrix) fitProjection();

    const float viewportWide = _fullViewport.size.width;
    const float viewportHigh = _fullViewport.size.height;
    // Scales the offset from points to viewport pixels. With fullRect 400 wide at 0, a viewport
    // 800 wide and the texture starting at 100, x is -100 * 800 / 400 = -200, so the strip from
    // 100 onwards falls on the texture.
    const float x = (_fullRect.origin.x - _rtTextureRect.origin.x) * viewportWide / _fullRect.size.width;
    const float y = (_fullRect.origin.y - _rtTextureRect.origin.y) * viewportHigh / _fullRect.size.height;
    glViewport(truncateToInt32(x), truncateToInt32(y), truncateToInt32(viewportWide), truncateToInt32(viewportHigh));

    // Read at run time and not in begin: when one render texture is drawn within another, this is
    // the outer one's buffer, and onEnd returns to it.
    _oldFBO = boundFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
}

// Undoes onBegin: the previous frame buffer, the viewport and both matrices come back, so commands
// after the group draw as if it had not been there.
void RenderTexture::onEnd() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    Director* director = Director::getInstance();
    director->setViewport();
    const experimental::Viewport& viewport = Camera::getDefaultViewport();
    glViewport(truncateToInt32(viewport._left), truncateToInt32(viewport._bottom), truncateToInt32(viewport._width),
               truncateToInt32(viewport._height));
    director->loadMatrix(MatrixStack::MATRIX_STACK_PROJECTION, _oldProjMatrix);
    director->loadMatrix(MatrixStack::MATRIX_STACK_MODELVIEW, _oldTransMatrix);
}

// Clears the buffers named in the flags. Clear values are global GL state, so each one changed is
// read first and put back afterwards; those not selected are left untouched.
void RenderTexture::onClear() {
    GLfloat oldColor[4] = {0, 0, 0, 0};
    GLfloat oldDepth = 0;
    GLint oldStencil = 0;
    GLboolean oldDepthWrite = GL_FALSE;
    if (_clearFlags & GL_COLOR_BUFFER_BIT) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColor);
        glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    }
    if (_clearFlags & GL_DEPTH_BUFFER_BIT) {
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
        glClearDepth(_clearDepth);
        // glClear obeys the depth write mask. A command that ran earlier may have switched depth
        // writing off, and the clear would then leave the depth buffer as it was.
        glGetBooleanv(GL_DEPTH_WRITEMASK, &oldDepthWrite);
        glDepthMask(GL_TRUE);
    }
    if (_clearFlags & GL_STENCIL_BUFFER_BIT) {
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
        glClearStencil(_clearStencil);
    }
    glClear(_clearFlags);
    if (_clearFlags & GL_COLOR_BUFFER_BIT) glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
    if (_clearFlags & GL_DEPTH_BUFFER_BIT) {
        glClearDepth(oldDepth);
        glDepthMask(oldDepthWrite);
    }
    if (_clearFlags & GL_STENCIL_BUFFER_BIT) glClearStencil(oldStencil);
}

void RenderTexture::onClearDepth() {
    GLfloat oldDepth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
    glClearDepth(_clearDepth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(oldDepth);
}

void RenderTexture::onClearStencil() {
    GLint oldStencil = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
    glClearStencil(_clearStencil);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(oldStencil);
}

// --- drawing ---------------------------------------------------------------------------------

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Replaces the usual walk over the children: the sprite alone is drawn to the current target,
    // and the other children reach the texture through draw. An invisible node skips both, so its
    // texture isn't refreshed either.
    if (!_visible || !_sprite) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    Director* director = Director::getInstance();
    director->pushModelView(_modelViewTransform);
    _sprite->visit(renderer, _modelViewTransform, flags);
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    director->popModelView();
}

void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // With automatic drawing off, as init leaves it, the texture changes only through explicit
    // begin and end calls.
    if (!_autoDraw || !canRender()) return;
    // Visited between a script's begin and end: the open begin takes it.
    const bool open = _openBegins > 0;
    if (!open) begin();
    queue(_clearCommand, [this] { onClear(); });
    sortAllChildren();
    // A child's visit may reach script listeners (a list view is laid out as
    // it is drawn) that change this list: it is read afresh at every step, as
    // Node::visit reads it. Nothing the walk reaches is deleted before the
    // visit that called this draw ends.
    for (size_t i = 0; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        // The sprite is a child too, but it shows this very texture; drawing it here would make GL
        // read from the texture it is writing to.
        if (child != nullptr && child != _sprite) child->visit(renderer, transform, flags);
    }
    if (!open) end();
}

// --- reading back -------------------------------------------------------------------------------

Image* RenderTexture::newImage(bool flipImage) {
    // Reads the frame buffer as it is now. Commands still waiting in the renderer aren't in the
    // picture, so callers render first or call this from a queued command. The caller owns the
    // image.
    if (!_texture || !_fbo) return nullptr;
    const auto wide = static_cast<std::size_t>(_pixelsWide);
    const auto high = static_cast<std::size_t>(_pixelsHigh);
    const std::size_t rowBytes = wide * 4u;
    auto* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    auto* read = static_cast<unsigned char*>(std::malloc(rowBytes * high));
    auto* flipped = static_cast<unsigned char*>(std::malloc(rowBytes * high));
    // When memory runs out the result is an image without pixels, not null. Freeing both pointers
    // is fine because free accepts null.
    if (!read || !flipped) {
        std::free(read);
        std::free(flipped);
        return image;
    }
    const GLint oldFBO = boundFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    GLint oldAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
    // Rows have to be packed without gaps, as the copy below counts on. With an alignment of 8, a
    // row of 3 pixels would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _pixelsWide, _pixelsHigh, GL_RGBA, GL_UNSIGNED_BYTE, read);
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO));
    const unsigned char* pixels = read;
    if (flipImage) {
        for (std::size_t row = 0; row < high; ++row) {
            // GL delivers the bottom row first, so with 4 rows, row 0 of the result comes from row
            // 3 of what was read.
            std::memcpy(flipped + row * rowBytes, read + (high - 1 - row) * rowBytes, rowBytes);
        }
        pixels = flipped;
    }
    image->initWithRawData(pixels, static_cast<ssize_t>(rowBytes * high), _pixelsWide, _pixelsHigh, 8);
    std::free(read);
    std::free(flipped);
    return image;
}

bool RenderTexture::saveToFile(const std::string& filename, bool isRGBA, const SaveFileCallback& callback) {
    std::string lower = filename;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The search uses the lower-case copy, so "Shot.PNG" counts as PNG, while the file keeps the
    // name as given. Other names are saved as JPG without alpha, whatever isRGBA says.
    if (lower.find(".png") != std::string::npos) return saveToFile(filename, Image::Format::PNG, isRGBA, callback);
    return saveToFile(filename, Image::Format::JPG, false, callback);
}

// Queues the save, so that it sees whatever was drawn by commands ahead of it. True means only
// that the save was queued; the callback tells when the file has been written.
bool RenderTexture::saveToFile(const std::string& filename, Image::Format, bool isRGBA,
                               const SaveFileCallback& callback) {
    if (!staysInsideFolder(filename)) {
        log("RenderTexture: \"%s\" is not a file name inside the writable folder", filename.c_str());
        return false;
    }
    // An entry is marked as done only after its callback returned: a callback
    // that saves again never drops the command that is running it.
    _saves.remove_if([](const PendingSave& save) { return save.done; });
    const std::string fullPath = FileUtils::getInstance()->getWritablePath() + filename;
    // The queued command and the pointer to the done flag both refer to this entry, so it has to
    // keep its address until the command has run or been dropped.
    PendingSave& save = _saves.emplace_back();
    queue(
        save.command,
        [this, fullPath, isRGBA, callback, done = &save.done] {
            onSaveToFile(fullPath, isRGBA, callback);
            *done = true;
        },
        [done = &save.done] { *done = true; });
    return true;
}

// Runs as a queued command. The callback is called only after a successful write; a missing image
// or a failed write ends without it.
void RenderTexture::onSaveToFile(const std::string& fullPath, bool isRGBA, const SaveFileCallback& callback) {
    Image* image = newImage(true);
    if (!image) return;
    // The second argument asks for the alpha channel to be left out, hence the negation.
    const bool written = image->saveToFile(fullPath, !isRGBA);
    image->release();
    if (!written) {
        log("RenderTexture: could not write \"%s\"", fullPath.c_str());
        return;
    }
    if (callback) callback(this, fullPath);
}

}  // namespace stage2d
