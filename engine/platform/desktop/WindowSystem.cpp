#include "platform/desktop/WindowSystem.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace stage2d {

namespace {
int g_users = 0;
bool g_initialised = false;
}  // namespace

bool WindowSystem::acquire() {
    if (g_users++ == 0) {
        g_initialised = glfwInit() == GLFW_TRUE;
    }
    return g_initialised;
}

void WindowSystem::release() {
    if (g_users == 0) {
        return;
    }
    if (--g_users == 0 && g_initialised) {
        glfwTerminate();
        g_initialised = false;
    }
}

}  // namespace stage2d
