#include "platform/desktop/WindowSystem.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace stage2d {

namespace {

int g_users = 0;
bool g_usable = false;
// Whether this layer initialised GLFW and so may terminate it.
bool g_owned = false;

int g_probeError = 0;
void recordError(int code, const char*) { g_probeError = code; }

// GLFW cannot be asked whether it is initialised: a call that needs it
// reports GLFW_NOT_INITIALIZED when it is not.
bool initialisedElsewhere() {
    g_probeError = 0;
    GLFWerrorfun previous = glfwSetErrorCallback(recordError);
    glfwGetTime();
    glfwSetErrorCallback(previous);
    return g_probeError != GLFW_NOT_INITIALIZED;
}

}  // namespace

bool WindowSystem::acquire() {
    if (g_users++ == 0) {
        if (initialisedElsewhere()) {
            // Someone else's: use it, never terminate it (their windows would go).
            g_usable = true;
            g_owned = false;
        } else {
            g_usable = glfwInit() == GLFW_TRUE;
            g_owned = g_usable;
        }
    }
    return g_usable;
}

void WindowSystem::release() {
    if (g_users == 0) {
        return;
    }
    if (--g_users == 0) {
        if (g_owned) {
            glfwTerminate();
        }
        g_usable = false;
        g_owned = false;
    }
}

}  // namespace stage2d
