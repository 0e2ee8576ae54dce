// stage2d-player [PROJECT_FOLDER] [OPTIONS...]
//
// Opens the project in PROJECT_FOLDER (its "config.json", its "src" and "res"
// folders, its "main.lua") in a window and runs it until the window closes.
// Options: -workdir, -entry, -writable-path, -resolution WxH, -scale,
// -landscape, -portrait, -position X,Y, -console, -write-debug-log, -debugger,
// -listen, -search-path, -first-search-path. With -debugger the simulator
// runtime starts in place of "main.lua": the waiting screen, the console's
// "sendrequest" command and the file server (on 127.0.0.1 unless -listen
// names an address).
// Exit status 0 after the window closed; 1 when the window could not be
// opened or "main.lua" could not run (the Lua message is in the log).

#include <filesystem>
#include <string>
#include <vector>

#include "app/runtime/DebuggerStartup.h"
#include "app/shell/AppController.h"

int main(int argc, char** argv) {
    // The shell takes the project folder only as an absolute path: a relative
    // folder given first (as a user types it) is made absolute here.
    std::vector<const char*> args(argv, argv + argc);
    std::string absolute;
    std::error_code error;
    if (argc > 1 && argv[1][0] != '\0' && argv[1][0] != '/' && argv[1][0] != '-' &&
        std::filesystem::is_directory(argv[1], error)) {
        absolute = std::filesystem::absolute(argv[1], error).lexically_normal().string();
        if (!error) args[1] = absolute.c_str();
    }
    stage2d::AppController::setDebuggerRuntime(stage2d::runtime::debuggerRuntime());
    stage2d::AppController controller(argc, args.data());
    return controller.launch();
}
