#pragma once

#include <string>

#include "platform/desktop/GLView.h"
#include "platform/desktop/TextControlKeys.h"

struct GLFWwindow;
struct GLFWmonitor;
struct GLFWvidmode;

namespace stage2d {

// The desktop view: one GLFW window with an OpenGL context, whose callbacks
// become the engine's touch, mouse, keyboard, input-method and window events.
//
// Frame units and window points differ by two factors: the frame zoom factor
// (window points per frame unit, from the shell's settings) and the retina
// factor (2 when a high-density screen draws one frame unit as one point, 1
// otherwise).
//
// Every window callback goes to the most recently constructed view (the
// current view); the onGLFW* members are those callbacks' entry points, so
// they can also be driven directly. Main thread only.
class GLViewImpl : public GLView {
public:
    // A view named viewName on a 960x640 window at zoom 1.
    static GLViewImpl* create(const std::string& viewName);
    static GLViewImpl* create(const std::string& viewName, bool resizable);
    // rect's size is in frame units; the window is that size times the zoom factor.
    static GLViewImpl* createWithRect(const std::string& viewName, Rect rect, float frameZoomFactor = 1.0f,
                                      bool resizable = false);
    // Full screen on the primary monitor's current mode.
    static GLViewImpl* createWithFullScreen(const std::string& viewName);
    static GLViewImpl* createWithFullScreen(const std::string& viewName, const GLFWvidmode& videoMode,
                                            GLFWmonitor* monitor);

    // The current view, or null.
    static GLViewImpl* getCurrentView();

    // GLView
    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override {}
    bool windowShouldClose() override;
    void pollEvents() override;
    void setFrameSize(float width, float height) override;
    void setFrameZoomFactor(float zoomFactor) override;
    float getFrameZoomFactor() const override;
    void setCursorVisible(bool visible) override;
    int getRetinaFactor() const override { return _retinaFactor; }
    void setViewPortInPoints(float x, float y, float w, float h) override;
    void setScissorInPoints(float x, float y, float w, float h) override;
    Rect getScissorRect() const override;
    void* getNativeWindow() const override { return _mainWindow; }

    GLFWwindow* getWindow() const { return _mainWindow; }

    // Not used by the game; kept for shells that switch screens.
    void setRetinaEnabled(bool enabled);
    bool isRetinaEnabled() const { return _isRetinaEnabled; }
    bool isFullScreen() const { return _monitor != nullptr; }
    void setFullScreen();
    void setFullScreen(const GLFWvidmode& videoMode, GLFWmonitor* monitor);
    void setFullScreen(int monitorIndex);
    void setWindowedSize(int width, int height);
    int getMonitorCount() const;
    Size getMonitorSize() const;

    // Window callbacks' entry points.
    void onGLFWError(int errorID, const char* errorDesc);
    void onGLFWMouseCallBack(GLFWwindow* window, int button, int action, int modify);
    void onGLFWMouseMoveCallBack(GLFWwindow* window, double x, double y);
    void onGLFWMouseScrollCallback(GLFWwindow* window, double x, double y);
    void onGLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    void onGLFWCharCallback(GLFWwindow* window, unsigned int character);
    void onGLFWWindowPosCallback(GLFWwindow* window, int x, int y);
    void onGLFWframebuffersize(GLFWwindow* window, int w, int h);
    void onGLFWWindowSizeFunCallback(GLFWwindow* window, int width, int height);
    void onGLFWWindowIconifyCallback(GLFWwindow* window, int iconified);
    void onGLFWWindowFocusCallback(GLFWwindow* window, int focused);

    // The last cursor position in frame units (origin top left, y down).
    float getMouseX() const { return _mouseX; }
    float getMouseY() const { return _mouseY; }
    const std::string& getWindowErrorText() const { return _glfwError; }

protected:
    explicit GLViewImpl(bool initGLFW = true);
    ~GLViewImpl() override;

    bool initWithRect(const std::string& viewName, Rect rect, float frameZoomFactor, bool resizable);
    bool initWithFullScreen(const std::string& viewName);
    bool initWithFullScreen(const std::string& viewName, const GLFWvidmode& videoMode, GLFWmonitor* monitor);

    // Window size from the frame size, the zoom and the screen's density;
    // false (the window unchanged) when that is no size the display can show.
    bool updateFrameSize();

private:
    // Cursor position in design points, origin bottom left: where the
    // director puts a touch at the cursor, when this view is the director's.
    Vec2 cursorInDesignPoints() const;
    // X protocol errors caught since the last report: shown, and the window
    // asked to close.
    void reportXProtocolErrors();

    bool _windowLayerAcquired = false;
    bool _windowLayerUsable = true;
    // end() was called: the window is hidden and nothing more is drawn.
    bool _ended = false;
    bool _captured = false;
    // Buttons held, bit n for button n, as the button callbacks reported
    // them: move events name the first of left, right, middle held.
    unsigned int _pressedButtons = 0;
    bool _isInRetinaMonitor = false;
    bool _isRetinaEnabled = false;
    int _retinaFactor = 1;
    float _frameZoomFactor = 1.0f;
    GLFWwindow* _mainWindow = nullptr;
    // The context that was current when this view made its own current (the
    // one the director draws with, when a script makes a second view); made
    // current again when this view goes, so drawing goes on.
    GLFWwindow* _previousContext = nullptr;
    GLFWmonitor* _monitor = nullptr;
    std::string _glfwError;
    float _mouseX = 0.0f;
    float _mouseY = 0.0f;
    // Which keys a text control that edits takes, and who had each held key.
    TextControlKeys _textControlKeys;
    // The last key went to the scene while a text control edits: the
    // characters the window sends for it are dropped.
    bool _charactersOfKeyDropped = false;
};

}  // namespace stage2d
