#include "app/shell/GtkRuntime.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace stage2d::gtk {

namespace {

int g_state = -1;  // -1 not tried, 0 unavailable, 1 up

}  // namespace

bool available() {
    if (g_state < 0) {
        g_state = 0;
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && display[0] != '\0') {
            // The scripts' number formatting needs the C locale: the toolkit
            // must not switch to the user's.
            gtk_disable_setlocale();
            g_state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        }
    }
    return g_state == 1;
}

void iterate() {
    if (g_state != 1) return;
    // Bounded, so a stream of redraws cannot hold the frame.
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {}
}

}  // namespace stage2d::gtk
