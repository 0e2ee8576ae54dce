#pragma once
// The window every on-screen benchmark draws into: a GLFW window of the given
// size without vsync, its GL context current on the calling thread, and the
// GL layer's render state ready. A peer engine run on the same screen takes
// the context: makeCurrent() gives it back. Destroying the window finalises
// the render state and the program cache and closes GLFW.
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24".

struct GLFWwindow;

namespace stage2d::bench {

class BenchWindow {
public:
    // Prints why to stderr when there is no display or no context: isOpen()
    // then says false.
    BenchWindow(const char* title, int width, int height);
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    bool isOpen() const { return _window != nullptr; }
    GLFWwindow* window() const { return _window; }
    int width() const { return _width; }
    int height() const { return _height; }

    void makeCurrent() const;
    void pollEvents() const;
    void swapBuffers() const;

private:
    GLFWwindow* _window = nullptr;
    bool _glfwStarted = false;
    int _width;
    int _height;
};

}  // namespace stage2d::bench
