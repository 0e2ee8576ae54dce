/*
 * Prepares the capture texture and its grabber, and runs the steps before and after a subtree is
 * drawn into that texture. The init forms end in the one that takes a texture and a rectangle,
 * which stores the state and then has the derived class lay out its mesh. At render time
 * beforeDraw points drawing at the texture, and afterDraw restores the screen and blits the mesh.
 * beforeDraw saves the director's projection for afterDraw, so they must run as a pair.
 */
#include "scene/grid/GridBase.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/Utils.h"
#include "foundation/math/Mat4.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"
#include "scene/grid/Grabber.h"
#include "scene/grid/internal/MakeGrid.h"
#include "scene/node/Camera.h"

namespace stage2d {

namespace {

using MatrixStack = Director::MatrixStackType;

using grid_internal::makeGrid;

}  // namespace

GridBase* GridBase::create(const Size& gridSize) { return makeGrid<GridBase>(gridSize); }

GridBase* GridBase::create(const Size& gridSize, Texture2D* texture, bool flipped) {
    return makeGrid<GridBase>(gridSize, texture, flipped);
}

GridBase::~GridBase() {
    if (_texture) _texture->release();
    if (_grabber) _grabber->release();
}

bool GridBase::initWithSize(const Size& gridSize) { return initWithSize(gridSize, Rect::ZERO); }

bool GridBase::initWithSize(const Size& gridSize, const Rect& rect) {
    // Refused before any texture is made for it.
    if (!checkGridSize(gridSize)) return false;
    const Size pixels = Director::getInstance()->getWinSizeInPixels();
    const int width = ccNextPOT(truncateToInt32(pixels.width));
    const int height = ccNextPOT(truncateToInt32(pixels.height));
    if (width <= 0 || height <= 0) {
        log("Grid: a window of %g x %g pixels has no capture texture", static_cast<double>(pixels.width),
            static_cast<double>(pixels.height));
        return false;
    }
    // A window of 1280 x 720 pixels gives a 2048 x 1024 texture, at 4 bytes a pixel 8,388,608
    // bytes. The sides are widened before they are multiplied so that the product is not formed in
    // int.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    void* zeros = std::calloc(bytes, 1);
    if (!zeros) {
        log("Grid: no memory for a %d x %d capture texture", width, height);
        return false;
    }
    auto* texture = new (std::nothrow) Texture2D();
    const bool made =
        texture && texture->initWithData(zeros, static_cast<ssize_t>(bytes), PixelFormat::RGBA8888, width, height,
                                         Size(static_cast<float>(width), static_cast<float>(height)));
    std::free(zeros);
    if (!made) {
        log("Grid: the %d x %d capture texture could not be made", width, height);
        if (texture) texture->release();
        return false;
    }
    // The texture form retains the texture for itself, so the creation reference is dropped
    // whether it succeeds or not; after a failure nothing of this grid holds the texture.
    const bool result = initWithSize(gridSize, texture, false, rect);
    texture->release();
    return result;
}

bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped) {
    return initWithSize(gridSize, texture, flipped, Rect::ZERO);
}

bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect) {
    if (!texture) {
        log("Grid: no texture to draw through");
        return false;
    }
    if (!checkGridSize(gridSize)) return false;
    // The new grabber is built and tested before any member changes, so a failed init on a grid
    // already in use leaves its old texture, size and mesh as they were.
    auto* grabber = new (std::nothrow) Grabber();
    if (!grabber) return false;
    if (!grabber->attachTexture(texture)) {
        grabber->release();
        return false;
    }
    _active = false;
    _reuseGrid = 0;
    _gridSize = gridSize;
    // Retained before the old one is released, so that initialising again with the texture already
    // held cannot destroy it in between.
    texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    _isTextureFlipped = flipped;
    _gridRect = rect.equals(Rect::ZERO) ? Rect(Vec2::ZERO, texture->getContentSize()) : rect;
    // The size of one cell: a rectangle of 480 x 320 with 12 columns and 8 rows gives a step of 40
    // x 40. The size check above rules out a division by zero.
    _step = Vec2(_gridRect.size.width / gridSize.width, _gridRect.size.height / gridSize.height);
    if (_grabber) _grabber->release();
    _grabber = grabber;
    _shaderProgram = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE);
    // Comes last because the overrides read the texture, grid size, step, rectangle and flip flag
    // set above.
    calculateVertexPoints();
    return true;
}

bool GridBase::meshFits(int columns, int rows) const {
    (void)columns;
    (void)rows;
    return true;
}

int GridBase::columns() const { return saturateToInt32(_gridSize.width); }
int GridBase::rows() const { return saturateToInt32(_gridSize.height); }

bool GridBase::checkGridSize(const Size& gridSize) const {
    // Counts below one divide the rectangle by zero (fractions are cut off).
    if (!(gridSize.width >= 1.0f) || !(gridSize.height >= 1.0f) || gridSize.width > 65536.0f ||
        gridSize.height > 65536.0f) {
        log("Grid: %g x %g is no grid size (at least one column and one row)", static_cast<double>(gridSize.width),
            static_cast<double>(gridSize.height));
        return false;
    }
    if (!meshFits(truncateToInt32(gridSize.width), truncateToInt32(gridSize.height))) {
        log("Grid: a %g x %g mesh is past what 16-bit indices reach", static_cast<double>(gridSize.width),
            static_cast<double>(gridSize.height));
        return false;
    }
    return true;
}

void GridBase::setActive(bool active) {
    _active = active;
    if (!active) {
        Director* director = Director::getInstance();
        director->setProjection(director->getProjection());
    }
}

void GridBase::setGridSize(const Size& gridSize) {
    // An equal size returns without a new layout, so moved vertices stay where they are; a size
    // that is accepted puts them back at rest.
    if (gridSize.equals(_gridSize)) return;
    if (!checkGridSize(gridSize)) return;
    _gridSize = gridSize;
    _step = Vec2(_gridRect.size.width / gridSize.width, _gridRect.size.height / gridSize.height);
    calculateVertexPoints();
}

void GridBase::setTextureFlipped(bool flipped) {
    if (_isTextureFlipped == flipped) return;
    _isTextureFlipped = flipped;
    calculateVertexPoints();
}

void GridBase::set2DProjection() {
    Director* director = Director::getInstance();
    const Size size = director->getWinSizeInPixels();
    // Both stacks have their top matrix overwritten, not pushed, so the caller has to bring the
    // old ones back: afterDraw does it through setProjection, and NodeGrid::visit through
    // setProjection and its popMatrix.
    director->loadIdentityMatrix(MatrixStack::MATRIX_STACK_PROJECTION);
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1, 1, &ortho);
    director->multiplyMatrix(MatrixStack::MATRIX_STACK_PROJECTION, ortho);
    director->loadIdentityMatrix(MatrixStack::MATRIX_STACK_MODELVIEW);
    GL::setProjectionMatrixDirty();
}

void GridBase::beforeDraw() {
    if (!_texture || !_grabber) return;
    Director* director = Director::getInstance();
    _directorProjection = director->getProjection();
    set2DProjection();
    const Size size = director->getWinSizeInPixels();
    // The viewport has the same size as the projection, so one unit is one pixel. A 1280 pixel
    // wide window in a 2048 wide texture fills it up to s = 1280 / 2048 = 0.625.
    glViewport(0, 0, truncateToInt32(size.width), truncateToInt32(size.height));
    _grabber->beginCapture(_texture);
}

void GridBase::afterDraw(Node* target) {
    (void)target;
    if (!_texture || !_grabber) return;
    // The capture has to end before the blit: GL leaves the result undefined when a texture is
    // sampled while it is the target being drawn into.
    _grabber->endCapture(_texture);
    Director* director = Director::getInstance();
    director->setProjection(_directorProjection);
    director->setViewport();
    const auto& viewport = Camera::getDefaultViewport();
    // Set after the director's own viewport call, so the camera's default viewport is the one in
    // force for the blit.
    glViewport(truncateToInt32(viewport._left), truncateToInt32(viewport._bottom), truncateToInt32(viewport._width),
               truncateToInt32(viewport._height));
    GL::bindTexture2D(_texture);
    beforeBlit();
    blit();
    afterBlit();
}

}  // namespace stage2d
