// Keeps Mesa's software GL driver loaded for the whole life of a test program.
//
// The GL library loads its driver with the first context and unloads it when the
// display connection closes (a GLFW window destroyed and the library terminated).
// The driver's one-time allocations are still there at exit, and by then the leak
// checker can no longer name the unloaded module: they are reported as leaks in
// "<unknown module>", which no suppression in tests/lsan.supp can match. Loaded
// here once and never unloaded, the driver keeps its path (".../dri/..."), so the
// "dri" suppression applies. A machine without the driver loads nothing.
#include <dlfcn.h>

extern "C" void stage2d_keepGLDriverLoaded() {}

namespace {

[[maybe_unused]] const bool g_driverResident = [] {
    dlopen(STAGE2D_GL_DRIVER_DIR "/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

}  // namespace
