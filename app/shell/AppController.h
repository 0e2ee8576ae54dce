#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ProjectConfig.h"

struct GLFWwindow;

namespace stage2d {
class GLViewImpl;
}

namespace stage2d {

class AppDelegate;
class ConsoleWindow;
class MenuBar;
class OutputPipe;
class ViewMenu;
namespace player {
class PlayerLinux;
}

// The player's controller: from the process arguments to the frame loop and
// back. launch() assembles the project configuration ("config.json", then the
// command line over it), opens the game window with its GL view, prepares the
// file system layer and the engine's connections, and runs the frame loop
// until the window closes. It can also relaunch the program with its current
// configuration. Main thread only; one per process.
class AppController {
public:
    AppController(int argc, const char* const* argv);
    ~AppController();

    // The whole launch; the process's exit status: 0 after the window
    // closed, non-zero when the window could not be made or the entry
    // script could not run (the reason is in the log).
    int launch();

    // The two passes over the configuration, in this order.
    void parseProjectConfig(ProjectConfig& project);
    void updateProjectFromCommandLineArgs(ProjectConfig& project);
    // False when the view could not be made.
    bool createWindowAndGLView();
    // Runs the frame loop; its status.
    int startup();

    ProjectConfig& project() { return _project; }
    AppDelegate* application() const { return _app.get(); }
    GLFWwindow* window() const { return _window; }

    // The configuration as a command line, with the window's position stored
    // first, so a relaunched instance opens where this one stood. Every
    // option is written whatever the mask, but "-debugger" only when this
    // instance was started with it.
    std::vector<std::string> makeCommandLineArgsFromProjectConfig(uint32_t mask = ProjectConfig::kAllProjectOptions);
    // Whether the command line holds "-debugger": the runtime starts in place
    // of the entry script only then.
    bool isDebuggerRequested() const;
    // Starts a new instance of this program with `args`; false (logged) when it did not start.
    bool launchInstance(const std::vector<std::string>& args);
    // A new instance with `args`, and this one ends when it started.
    void relaunch(const std::vector<std::string>& args);
    void relaunch();
    // The view's frame zoom factor and the project's frame scale.
    void setZoom(float zoom);
    // Asks the frame loop to end (the window's close, from a menu).
    void requestClose();

    // Shows the console window and leads standard output and standard error
    // into it (once; the redirection stays for the process).
    void openConsoleWindow();
    // Writes the program's output to the file at `path` from now on (an
    // existing file is emptied), with or without the console. Always true;
    // a file that cannot be opened is simply not written.
    bool writeDebugLogToFile(const std::string& path);
    // Once per frame: the toolkit's pending work, and the output that
    // arrived since the last frame into the console window.
    void handleShellFrame();
    ConsoleWindow* consoleWindow() const { return _console.get(); }

    // The "View" menu through the player's menu service, and the menu bar
    // that shows the menus over the scene (once; the director must exist).
    void setupUI();
    player::PlayerLinux* player() const { return _player.get(); }

    // The process name before its first blank.
    static std::string getAppProcessName();
    // The one controller, or null.
    static AppController* getInstance();

    // What "-debugger" starts in place of the entry script, installed by the
    // program (the runtime sits above the shell): `start` runs once the script
    // engine is up, `end` after the frame loop.
    struct DebuggerRuntime {
        std::function<bool(const ProjectConfig&)> start;
        std::function<void()> end;
        // A project folder dropped on the window was adopted (the View menu).
        std::function<void(const ProjectConfig&)> adoptProject;
    };
    static void setDebuggerRuntime(DebuggerRuntime runtime);

private:
    int _argc;
    std::vector<std::string> _args;
    ProjectConfig _project;
    // "Resources" beside the program: its own bundle, whatever the project.
    std::string _bundleFolder;
    std::unique_ptr<AppDelegate> _app;
    GLFWwindow* _window = nullptr;
    // The view the controller made, retained until the director's last purge:
    // a script may end the view early, and the purge still frees GL objects
    // in its context.
    GLViewImpl* _view = nullptr;
    std::unique_ptr<OutputPipe> _pipe;
    std::unique_ptr<ConsoleWindow> _console;
    bool _debugLogOpened = false;
    std::unique_ptr<player::PlayerLinux> _player;
    std::unique_ptr<ViewMenu> _viewMenu;
};

}  // namespace stage2d
