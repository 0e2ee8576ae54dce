/*
 * Computes the primary screen's density from its video mode and physical width, falling back to 96
 * when either cannot be had.
 */
#include "platform/desktop/Device.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/desktop/WindowSystem.h"

namespace stage2d {

// 25.4f lies just under 25.4 and the cast truncates: 1920 pixels over 508 mm give 95, not 96.
int dotsPerInch(int widthPixels, int widthMillimetres) {
    if (widthMillimetres <= 0) {
        return 96;
    }
    // 25.4 in single precision, as the density has always been computed here.
    return static_cast<int>(widthPixels / static_cast<double>(widthMillimetres) * static_cast<double>(25.4f));
}

int Device::getDPI() {
    int dpi = 96;
    if (WindowSystem::acquire()) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode != nullptr) {
            int widthMm = 0;
            glfwGetMonitorPhysicalSize(monitor, &widthMm, nullptr);
            dpi = dotsPerInch(mode->width, widthMm);
        }
    }
    // Also reached when acquire returned false, so the two calls stay paired.
    WindowSystem::release();
    return dpi;
}

}  // namespace stage2d
