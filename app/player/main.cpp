// stage2d-player [PROJECT_FOLDER] [OPTIONS...]
//
// Opens the project in PROJECT_FOLDER (its "config.json", its "src" and "res"
// folders, its "main.lua") in a window and runs it until the window closes.
// Options: -workdir, -entry, -writable-path, -resolution WxH, -scale,
// -landscape, -portrait, -position X,Y, -console, -write-debug-log, -debugger,
// -listen, -search-path, -first-search-path.
// Exit status 0 after the window closed; 1 when the window could not be
// opened or "main.lua" could not run (the Lua message is in the log).

#include "app/shell/AppController.h"

int main(int argc, char** argv) {
    stage2d::AppController controller(argc, argv);
    return controller.launch();
}
