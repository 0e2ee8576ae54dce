#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/Ref.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"

namespace stage2d {

class Touch;

// How the design area is mapped onto the frame. Scripts pass the numbers.
enum class ResolutionPolicy : int32_t {
    // Each axis scaled on its own; the design area fills the frame exactly.
    EXACT_FIT = 0,
    // One scale, the larger: the design area overflows the frame on one axis.
    NO_BORDER = 1,
    // One scale, the smaller: the whole design area shows, with borders on one axis.
    SHOW_ALL = 2,
    // The height fits; the design width follows the frame's aspect.
    FIXED_HEIGHT = 3,
    // The width fits; the design height follows the frame's aspect.
    FIXED_WIDTH = 4,
    // Not chosen yet; scales like EXACT_FIT.
    UNKNOWN = 5,
};

// Colour, depth and stencil bits of the next window's context.
struct GLContextAttrs {
    int redBits = 5;
    int greenBits = 6;
    int blueBits = 5;
    int alphaBits = 0;
    int depthBits = 16;
    int stencilBits = 0;
};

// The view: a drawable surface of a given frame size (in frame units, the
// pixels of the GL viewport and scissor box) mapped onto the design
// resolution the game is laid out in. It computes the scales and the
// viewport, converts between design points and frame units, and turns the
// window's touches into touch events. The desktop window (GLViewImpl) derives
// from it.
//
// Touch slots are process-wide and outlive views: a touch that began through
// one view may end through another. Everything here is main-thread only.
class GLView : public Ref {
public:
    GLView();
    ~GLView() override;

    // Closes the view and releases it.
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollInputEvents() { pollEvents(); }
    virtual void pollEvents() {}

    virtual const Size& getFrameSize() const { return _frameSize; }
    // Sets the frame size; the first call also makes it the design resolution.
    // Scales and viewport are not recomputed here.
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float zoomFactor) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    virtual void setCursorVisible(bool visible) {}
    virtual int getRetinaFactor() const { return 1; }
    virtual bool setContentScaleFactor(float scaleFactor) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isRetinaDisplay() const { return false; }

    // Under NO_BORDER the part of the design area inside the frame; else the
    // whole design area.
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;

    // A width or height of 0 changes nothing, not even the policy.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }

    // Design points to frame units, handed to the cameras' default viewport.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    // Design points to frame units, truncated, into the GL scissor box.
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    // The GL scissor box back in design points.
    virtual Rect getScissorRect() const;

    virtual void setViewName(const std::string& viewname) { _viewName = viewname; }
    const std::string& getViewName() const { return _viewName; }

    // Window touches: ids are the window layer's identifiers, points are in
    // frame units with the origin at the top left.
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float fs[], float ms[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);

    // The native window (a GLFWwindow* on this desktop).
    virtual void* getNativeWindow() const = 0;

    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }
    // The touches in the occupied slots, in slot order.
    std::vector<Touch*> getAllTouches() const;

    // The attributes the next window is created with.
    static void setGLContextAttrs(const GLContextAttrs& glContextAttrs);
    static GLContextAttrs getGLContextAttrs();

protected:
    // Scales, viewport and the director's window size from the frame size,
    // the design resolution and the policy.
    void updateDesignResolutionSize();

    enum class TouchPhase { ENDED, CANCELLED };
    void handleTouchesOfEndOrCancel(TouchPhase phase, int num, intptr_t ids[], float xs[], float ys[]);

    Size _frameSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;
};

}  // namespace stage2d
