#include "platform/desktop/DisplaySize.h"

#include <X11/Xlib.h>

// The window layer's X connection; declared as the library exports it (see
// XProtocolErrors.cpp).
extern "C" Display* glfwGetX11Display(void);

namespace stage2d {

bool displaySize(int* width, int* height) {
    // Read from the connection's own screen record: no request to the server.
    Display* display = glfwGetX11Display();
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);
    *width = DisplayWidth(display, screen);
    *height = DisplayHeight(display, screen);
    return true;
}

}  // namespace stage2d
