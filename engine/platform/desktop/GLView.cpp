/*
 * Maps design-resolution points onto the window's frame. The frame size, design size and policy
 * yield two scale factors and a centred viewport rectangle, which the point-based viewport and
 * scissor methods then use to convert coordinates. Setting the design resolution triggers that
 * calculation, while setting the frame size alone leaves the scales and rectangle as they were.
 * Results go to the director through its hooks when one is installed, and to GL directly, so a
 * current context is needed.
 */
#include "platform/desktop/GLView.h"
#include "foundation/base/NumberConversions.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/DirectorHooks.h"

namespace stage2d {

namespace {
GLContextAttrs g_contextAttrs;
}  // namespace

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::setGLContextAttrs(const GLContextAttrs& glContextAttrs) { g_contextAttrs = glContextAttrs; }

GLContextAttrs GLView::getGLContextAttrs() { return g_contextAttrs; }

void GLView::setFrameSize(float width, float height) {
    _frameSize = Size(width, height);
    // Only a design size still at zero follows the frame; one already chosen survives later frame
    // changes.
    if (_designResolutionSize.equals(Size::ZERO)) {
        _designResolutionSize = _frameSize;
    }
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    _designResolutionSize.setSize(width, height);
    _resolutionPolicy = policy;
    updateDesignResolutionSize();
}

void GLView::updateDesignResolutionSize() {
    // Both sizes must be positive, since they become divisors here and in the scale-based
    // conversions.
    if (!(_frameSize.width > 0 && _frameSize.height > 0 && _designResolutionSize.width > 0 &&
          _designResolutionSize.height > 0)) {
        return;
    }
    _scaleX = _frameSize.width / _designResolutionSize.width;
    _scaleY = _frameSize.height / _designResolutionSize.height;

    switch (_resolutionPolicy) {
        case ResolutionPolicy::NO_BORDER:
            // The larger scale fills the frame and crops the other axis: a 1280x720 frame with a
            // 960x640 design gives 4/3, so the viewport is about 853 high and starts near y = -67.
            _scaleX = _scaleY = std::max(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::SHOW_ALL:
            _scaleX = _scaleY = std::min(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::FIXED_HEIGHT:
            _scaleX = _scaleY;
            // Replaces the requested width: 1280x720 with a 960x640 design scales by 1.125 and
            // gives ceil(1137.8) = 1138. Rounding up keeps the frame covered, at the cost of a
            // slightly negative x origin.
            _designResolutionSize.width = std::ceil(_frameSize.width / _scaleX);
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            _scaleY = _scaleX;
            _designResolutionSize.height = std::ceil(_frameSize.height / _scaleY);
            break;
        default:
            break;
    }

    const float viewPortW = _designResolutionSize.width * _scaleX;
    const float viewPortH = _designResolutionSize.height * _scaleY;
    _viewPortRect.setRect((_frameSize.width - viewPortW) * 0.5f, (_frameSize.height - viewPortH) * 0.5f, viewPortW,
                          viewPortH);

    // Comes after the scales and viewport rectangle are set, so a director that queries the view
    // from this call reads the new values.
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->designResolutionChanged(_designResolutionSize);
    }
    // Drawing outside the scenes (the statistics, the notification node)
    // needs a viewport; cameras apply the design viewport when they draw. It
    // covers the framebuffer, whose pixels are the frame's zoomed (as the
    // cameras' viewport is).
    const float pixelsPerFramePoint = static_cast<float>(getRetinaFactor()) * getFrameZoomFactor();
    glViewport(0, 0, stage2d::truncateToInt32(_frameSize.width * pixelsPerFramePoint),
               stage2d::truncateToInt32(_frameSize.height * pixelsPerFramePoint));
}

Size GLView::getVisibleSize() const {
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const {
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        // Half of the cropped design extent: with a 640-high design of which 540 is visible, the
        // origin is y = 50.
        return Vec2((_designResolutionSize.width - _frameSize.width / _scaleX) / 2,
                    (_designResolutionSize.height - _frameSize.height / _scaleY) / 2);
    }
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const { return Rect(getVisibleOrigin(), getVisibleSize()); }

void GLView::setViewPortInPoints(float x, float y, float w, float h) {
    const Rect viewport(x * _scaleX + _viewPortRect.origin.x, y * _scaleY + _viewPortRect.origin.y, w * _scaleX,
                        h * _scaleY);
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->setDefaultViewport(viewport);
    }
}

void GLView::setScissorInPoints(float x, float y, float w, float h) {
    glScissor(stage2d::truncateToInt32(x * _scaleX + _viewPortRect.origin.x),
              stage2d::truncateToInt32(y * _scaleY + _viewPortRect.origin.y), stage2d::truncateToInt32(w * _scaleX),
              stage2d::truncateToInt32(h * _scaleY));
}

bool GLView::isScissorEnabled() { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }

Rect GLView::getScissorRect() const {
    GLfloat params[4];
    glGetFloatv(GL_SCISSOR_BOX, params);
    // Inverts setScissorInPoints, though truncation to whole pixels there means the result can
    // differ slightly from the points passed in.
    return Rect((params[0] - _viewPortRect.origin.x) / _scaleX, (params[1] - _viewPortRect.origin.y) / _scaleY,
                params[2] / _scaleX, params[3] / _scaleY);
}

}  // namespace stage2d
