#include "platform/desktop/WindowSystem.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>

namespace stage2d {

namespace {

int g_users = 0;
bool g_usable = false;
// Whether this layer initialised GLFW and so may terminate it.
bool g_owned = false;

int g_probeError = 0;
void recordError(int code, const char*) { g_probeError = code; }

std::string g_startError;
GLFWerrorfun g_forwardStartErrors = nullptr;
void recordStartError(int code, const char* text) {
    if (g_startError.empty()) {
        char line[512];
        std::snprintf(line, sizeof line, "GLFWError #%d Happen, %s", code, text != nullptr ? text : "");
        g_startError = line;
    }
    if (g_forwardStartErrors != nullptr) g_forwardStartErrors(code, text);
}

bool start() {
    g_startError.clear();
    g_forwardStartErrors = glfwSetErrorCallback(recordStartError);
    const bool started = glfwInit() == GLFW_TRUE;
    glfwSetErrorCallback(g_forwardStartErrors);
    g_forwardStartErrors = nullptr;
    if (started) g_startError.clear();
    return started;
}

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
            g_usable = start();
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

const std::string& WindowSystem::startError() { return g_startError; }

}  // namespace stage2d
