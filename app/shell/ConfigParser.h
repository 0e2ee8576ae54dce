#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "app/shell/ScreenSizePresets.h"
#include "foundation/math/Size.h"

namespace stage2d {

// The one reader of the project file "config.json", and the store of what the
// shell and the runtime share: the initial view size and orientation, the
// entry script, the console, upload and debug ports and the bind address.
//
// The file:
//   { "init_cfg": { "width": 960, "height": 640, "name": "...", "isLandscape": true,
//                   "entry": "src/main.lua", "consolePort": 6010, "uploadPort": 6020,
//                   "debugPort": 1024, "isWindowTop": false },
//     "simulator_screen_size": [ { "title": "...", "width": 640, "height": 960 } ],
//     "script_cipher": { "key": "...", "sign": "..." } }
// Every member is optional; a member of the wrong kind is passed over. The
// stored size always has width >= height: "isLandscape" alone carries the
// orientation.
//
// A process-wide singleton; main thread only.
class ConfigParser {
public:
    // Made on first use, which reads "config.json" through the search paths.
    static ConfigParser* getInstance();
    // The reader with `path` read, made without the search-path read when it
    // does not exist yet: a start-up that names its project's file reads it
    // once (a refused file is logged once, not twice).
    static ConfigParser* readFrom(const std::string& path);
    // Destroys the reader; the next getInstance makes and reads a new one.
    static void purge();

    // Reads `path` (empty: "config.json" through the search paths). A missing
    // or empty file changes nothing; invalid JSON is logged and changes
    // nothing. The screen-size list of a file replaces the list read before,
    // so reading the same file again never doubles it.
    void readConfig(const std::string& path = "");

    Size getInitViewSize() const { return _initViewSize; }
    std::string getInitViewName() const { return _viewName; }
    std::string getEntryFile() const { return _entryFile; }
    std::string getBindAddress() const { return _bindAddress; }
    bool isLandscape() const { return _isLandscape; }
    bool isWindowTop() const { return _isWindowTop; }
    int getConsolePort() const { return _consolePort; }
    int getUploadPort() const { return _uploadPort; }
    int getDebugPort() const { return _debugPort; }
    int getScreenSizeCount() const { return static_cast<int>(_screenSizes.size()); }
    // The index must lie below getScreenSizeCount().
    ScreenSizeEntry getScreenSize(int index) const { return _screenSizes.at(static_cast<std::size_t>(index)); }
    const rapidjson::Document& getConfigJsonRoot() const { return _document; }
    // The key and signature word of the project's packaged scripts ("script_cipher");
    // empty when the file names none. Never logged.
    const std::string& getScriptKey() const { return _scriptKey; }
    const std::string& getScriptSign() const { return _scriptSign; }

    void setInitViewSize(const Size& size) { _initViewSize = size; }
    void setEntryFile(const std::string& file) { _entryFile = file; }
    void setBindAddress(const std::string& address) { _bindAddress = address; }
    // The three port setters take only values above 0.
    void setConsolePort(int port);
    void setUploadPort(int port);
    void setDebugPort(int port);

private:
    ConfigParser() = default;
    void readInitConfig(const rapidjson::Value& init);
    void readScreenSizes(const rapidjson::Value& sizes);
    void readScriptCipher(const rapidjson::Value& cipher);

    std::vector<ScreenSizeEntry> _screenSizes;
    Size _initViewSize{960.0f, 640.0f};
    std::string _viewName = "simulator";
    std::string _entryFile;
    bool _isLandscape = true;
    bool _isWindowTop = false;
    int _consolePort = 6010;
    int _uploadPort = 6020;
    int _debugPort = 1024;
    std::string _bindAddress;
    std::string _scriptKey;
    std::string _scriptSign;
    rapidjson::Document _document;
};

}  // namespace stage2d
