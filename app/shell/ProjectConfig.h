#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// The player's description of the project it runs: project folder, entry
// script, writable folder, window frame, console and debug-log switches,
// debugger type, the runtime's ports and listen address, extra search paths.
//
// Paths inside the project folder are kept relative, as "$(PROJDIR)/rest",
// and expanded on request, so the configuration survives a moved folder and
// writes itself back as a command line (relaunch). A plain value type.
class ProjectConfig {
public:
    static constexpr const char* kProjectDirMacro = "$(PROJDIR)";

    // Option bits of makeCommandLineArgs (0x4 and 0x80 write nothing).
    static constexpr uint32_t kOptionProjectDir = 0x1;
    static constexpr uint32_t kOptionScriptFile = 0x2;
    static constexpr uint32_t kOptionWritablePath = 0x8;
    static constexpr uint32_t kOptionFrameSize = 0x10;
    static constexpr uint32_t kOptionFrameScale = 0x20;
    static constexpr uint32_t kOptionShowConsole = 0x40;
    static constexpr uint32_t kOptionWriteDebugLog = 0x100;
    static constexpr uint32_t kOptionWindowOffset = 0x200;
    static constexpr uint32_t kOptionDebugger = 0x400;
    static constexpr uint32_t kOptionListen = 0x800;
    static constexpr uint32_t kOptionSearchPath = 0x1000;
    static constexpr uint32_t kOptionFirstSearchPath = 0x2000;
    static constexpr uint32_t kAllProjectOptions = 0x3fff;

    static constexpr int kDebuggerNone = 0;
    static constexpr int kDebuggerCodeIDE = 2;
    static constexpr int kDebuggerStudio = 3;

    ProjectConfig();

    // --- paths ---------------------------------------------------------------
    // The folder, empty or ending with "/".
    const std::string& getProjectDir() const { return _projectDir; }
    void setProjectDir(const std::string& projectDir);
    // As stored (macro form); the full path expands the macro.
    const std::string& getScriptFile() const { return _scriptFile; }
    void setScriptFile(const std::string& scriptFile);
    std::string getScriptFileFullPath() const;
    const std::string& getWritablePath() const { return _writablePath; }
    void setWritablePath(const std::string& writablePath);
    std::string getWritableFullPath() const;
    // ";"-separated; this setter stores the text as given.
    const std::string& getPackagePath() const { return _packagePath; }
    void setPackagePath(const std::string& packagePath) { _packagePath = packagePath; }
    void addPackagePath(const std::string& packagePath);
    std::vector<std::string> splitPackagePath() const;
    // The package path with the macro expanded, ending with ";;".
    std::string getScriptPackagePath() const;
    void setDebugLogFile(const std::string& debugLogFile) { _debugLogFile = debugLogFile; }
    // Absolute as given, else inside the project folder.
    std::string getDebugLogFullPath() const;
    std::string expandProjectDirMacro(const std::string& path) const;
    std::string toProjectDirMacroPath(const std::string& path) const;
    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

    // --- window ----------------------------------------------------------------
    Size getFrameSize() const { return _frameSize; }
    // Only a size with both sides above 0 is taken.
    void setFrameSize(const Size& frameSize);
    bool isFrameLandscape() const { return _frameSize.width > _frameSize.height; }
    bool isFramePortrait() const { return _frameSize.height > _frameSize.width; }
    void swapFrameOrientation();
    void makeFramePortrait();
    void makeFrameLandscape();
    float getFrameScale() const { return _frameScale; }
    // Only a scale above 0 is taken.
    void setFrameScale(float frameScale);
    // (0, 0), or either coordinate 0, leaves the window centred.
    Vec2 getWindowOffset() const { return _windowOffset; }
    void setWindowOffset(const Vec2& windowOffset) { _windowOffset = windowOffset; }

    // --- switches, ports, lists ------------------------------------------------
    bool isShowConsole() const { return _showConsole; }
    void setShowConsole(bool showConsole) { _showConsole = showConsole; }
    bool isLoadPrecompiledFramework() const { return _loadPrecompiledFramework; }
    void setLoadPrecompiledFramework(bool load) { _loadPrecompiledFramework = load; }
    bool isWriteDebugLogToFile() const { return _writeDebugLogToFile; }
    void setWriteDebugLogToFile(bool writeDebugLog) { _writeDebugLogToFile = writeDebugLog; }
    int getDebuggerType() const { return _debuggerType; }
    void setDebuggerType(int debuggerType) { _debuggerType = debuggerType; }
    int getConsolePort() const { return _consolePort; }
    void setConsolePort(int port) { _consolePort = port; }
    int getFileUploadPort() const { return _fileUploadPort; }
    void setFileUploadPort(int port) { _fileUploadPort = port; }
    const std::string& getBindAddress() const { return _bindAddress; }
    void setBindAddress(const std::string& address) { _bindAddress = address; }
    const std::vector<std::string>& getSearchPath() const { return _searchPath; }
    void setSearchPath(const std::vector<std::string>& searchPath) { _searchPath = searchPath; }
    const std::vector<std::string>& getFirstSearchPath() const { return _firstSearchPath; }
    void setFirstSearchPath(const std::vector<std::string>& searchPath) { _firstSearchPath = searchPath; }
    bool isAppMenu() const { return _isAppMenu; }
    bool isResizeWindow() const { return _isResizeWindow; }
    bool isRetinaDisplay() const { return _isRetinaDisplay; }
    // Accepted for the command line's sake; nothing acts on it.
    void setLanguageDataPath(const std::string&) {}

    // --- command line ----------------------------------------------------------
    void normalize();
    // Options compared exactly from the first element on (a program path
    // matches none); an option whose value is missing ends the parsing.
    void parseCommandLine(const std::vector<std::string>& args);
    // Each option one element and its value the next, in a fixed order.
    std::vector<std::string> makeCommandLineArgs(uint32_t mask = kAllProjectOptions) const;
    std::string makeCommandLineString(uint32_t mask = kAllProjectOptions) const;

    // The project folder and the writable folder exist as folders and the
    // entry script as a file.
    bool checkProjectFiles() const;

private:
    std::string _projectDir;
    std::string _scriptFile;
    std::string _packagePath;
    std::string _writablePath;
    Size _frameSize{960.0f, 640.0f};
    float _frameScale = 1.0f;
    bool _showConsole = true;
    bool _loadPrecompiledFramework = false;
    bool _writeDebugLogToFile = false;
    Vec2 _windowOffset;
    int _debuggerType = kDebuggerNone;
    bool _isAppMenu = true;
    bool _isResizeWindow = false;
    bool _isRetinaDisplay = false;
    std::string _debugLogFile = "debug.log";
    int _consolePort = 6010;
    int _fileUploadPort = 6020;
    std::string _bindAddress;
    std::vector<std::string> _searchPath;
    std::vector<std::string> _firstSearchPath;
};

}  // namespace stage2d
