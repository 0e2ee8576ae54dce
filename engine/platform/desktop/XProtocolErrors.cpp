#include "platform/desktop/XProtocolErrors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <utility>

// The window layer's X connection. Its native-access header would also pull
// in the headers of X extensions nothing here uses, so the one function is
// declared as the library exports it.
extern "C" Display* glfwGetX11Display(void);

namespace stage2d {

namespace {

std::string g_caught;
bool g_caughtAny = false;

int onXError(Display* display, XErrorEvent* event) {
    char text[256] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    char line[384];
    std::snprintf(line, sizeof line, "X error: %s, request %u.%u\n", text, unsigned(event->request_code),
                  unsigned(event->minor_code));
    // Bounded: a window that keeps failing must not grow this without end.
    if (g_caught.size() < 4096) g_caught += line;
    g_caughtAny = true;
    return 0;
}

}  // namespace

void XProtocolErrors::catchErrors() {
    // Only with a display connection (the window layer may run on none).
    if (glfwGetX11Display() != nullptr) XSetErrorHandler(onXError);
}

std::string XProtocolErrors::takeCaught() { return std::exchange(g_caught, std::string()); }

bool XProtocolErrors::caughtAny() { return g_caughtAny; }

}  // namespace stage2d
