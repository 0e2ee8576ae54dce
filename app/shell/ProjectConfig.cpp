/*
 * Holds a project's launch settings and converts them from and to command-line options. The path
 * setters store the text and call normalize, which brings all paths into one form: the project
 * folder ends in "/", and paths inside it or relative to it begin with the "$(PROJDIR)" macro. The
 * full-path getters expand the macro on demand, so paths that carry it follow a later change of
 * the folder. parseCommandLine applies options through the setters or straight to the fields, and
 * makeCommandLineArgs writes the chosen ones back.
 */
#include "app/shell/ProjectConfig.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/shell/PathSeparators.h"
#include "foundation/base/NumberConversions.h"
#include "platform/FileUtils.h"

namespace stage2d {

namespace {

// Must equal the length of kProjectDirMacro, because the expansions cut exactly this many
// characters.
constexpr std::size_t kMacroLength = 10;  // "$(PROJDIR)"

// A text shorter than the prefix compares unequal and gives false; compare shortens the range
// itself.
bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The pieces of a ";"-separated value: an empty piece between two ";" is an
// entry, a final ";" adds none, an empty value gives none.
std::vector<std::string> splitList(const std::string& value) {
    // "a;;b;" gives "a", "" and "b".
    std::vector<std::string> pieces;
    std::istringstream stream(value);
    std::string piece;
    while (std::getline(stream, piece, ';')) pieces.push_back(piece);
    return pieces;
}

std::string joinList(const std::vector<std::string>& pieces) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined += ';';
        joined += pieces[i];
    }
    return joined;
}

// "A<separator>B" read as two decimal integers; false when the separator is
// missing or first.
bool splitPair(const std::string& value, char separator, int& first, int& second) {
    const std::size_t at = value.find(separator);
    if (at == std::string::npos || at == 0) return false;
    // strtol stops at the separator: "960x640" gives 960 here and 640 from the text behind the
    // "x". A part without digits reads as 0, so callers that need positive numbers must check.
    first = saturateTo<int>(std::strtol(value.c_str(), nullptr, 10));
    second = saturateTo<int>(std::strtol(value.c_str() + at + 1, nullptr, 10));
    return true;
}

}  // namespace

// Brings the default values into the normalized form too, before any setter has run.
ProjectConfig::ProjectConfig() { normalize(); }

void ProjectConfig::setProjectDir(const std::string& projectDir) {
    _projectDir = projectDir;
    normalize();
}

void ProjectConfig::setScriptFile(const std::string& scriptFile) {
    _scriptFile = scriptFile;
    normalize();
}

std::string ProjectConfig::getScriptFileFullPath() const { return expandProjectDirMacro(_scriptFile); }

void ProjectConfig::setWritablePath(const std::string& writablePath) {
    _writablePath = writablePath;
    normalize();
}

std::string ProjectConfig::getWritableFullPath() const { return expandProjectDirMacro(_writablePath); }

void ProjectConfig::addPackagePath(const std::string& packagePath) {
    if (packagePath.empty()) return;
    if (!_packagePath.empty()) _packagePath += ';';
    // The argument may itself be a ";" list, since normalize splits the joined text again.
    _packagePath += packagePath;
    normalize();
}

// Unlike splitList this drops empty pieces, so normalize also squeezes out doubled and trailing
// separators.
std::vector<std::string> ProjectConfig::splitPackagePath() const {
    std::vector<std::string> pieces;
    for (std::string& piece : splitList(_packagePath))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::string ProjectConfig::getScriptPackagePath() const {
    std::string path = _packagePath;
    // The search resumes behind the inserted folder, so a folder whose own name contains the macro
    // is not expanded again, which could loop forever.
    for (std::size_t at = path.find(kProjectDirMacro); at != std::string::npos;
         at = path.find(kProjectDirMacro, at + _projectDir.size())) {
        path.replace(at, kMacroLength, _projectDir);
    }
    // A non-empty list ends up with two ";" at its end, an empty one is a single ";".
    if (!path.empty() && path.back() != ';') path += ';';
    path += ';';
    normalizePathSeparators(path, "/");
    return path;
}

std::string ProjectConfig::getDebugLogFullPath() const {
    return isAbsolutePath(_debugLogFile) ? _debugLogFile : _projectDir + _debugLogFile;
}

// An empty path means the project folder itself. A path that is absolute or lacks the macro comes
// back unchanged.
std::string ProjectConfig::expandProjectDirMacro(const std::string& path) const {
    if (path.empty()) return _projectDir;
    if (isAbsolutePath(path) || !beginsWith(path, kProjectDirMacro)) return path;
    std::string rest = path.substr(kMacroLength);
    // The folder already ends in "/", so the slash after the macro goes: with "/p/",
    // "$(PROJDIR)/src/main.lua" becomes "/p/src/main.lua".
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return _projectDir + rest;
}

// The reverse of the expansion: with the folder "/p/", both "/p/src/a" and "src/a" become
// "$(PROJDIR)/src/a", while an absolute path elsewhere stays as it is.
std::string ProjectConfig::toProjectDirMacroPath(const std::string& path) const {
    if (isAbsolutePath(path)) {
        // The folder's final "/" makes this a test of whole path parts: "/p2/a" does not count as
        // inside "/p/".
        if (!_projectDir.empty() && beginsWith(path, _projectDir))
            return std::string(kProjectDirMacro) + "/" + path.substr(_projectDir.size());
        return path;
    }
    // normalize runs after each path change, so a path that has the macro must pass through
    // without getting a second one.
    if (beginsWith(path, kProjectDirMacro)) return path;
    return std::string(kProjectDirMacro) + "/" + path;
}

void ProjectConfig::setFrameSize(const Size& frameSize) {
    // A size with a zero or negative side is ignored and the earlier size stays.
    if (frameSize.width > 0 && frameSize.height > 0) _frameSize = frameSize;
}

void ProjectConfig::swapFrameOrientation() { _frameSize = Size(_frameSize.height, _frameSize.width); }

void ProjectConfig::makeFramePortrait() {
    if (isFrameLandscape()) swapFrameOrientation();
}

void ProjectConfig::makeFrameLandscape() {
    if (!isFrameLandscape()) swapFrameOrientation();
}

void ProjectConfig::setFrameScale(float frameScale) {
    // An infinite scale ("inf", or a number beyond float) makes no window.
    if (frameScale > 0 && std::isfinite(frameScale)) _frameScale = frameScale;
}

// Can be repeated without changing its own result, which the setters rely on, as each call goes
// over all paths and not just the new one.
void ProjectConfig::normalize() {
    normalizePathSeparators(_projectDir);
    normalizePathSeparators(_scriptFile);
    normalizePathSeparators(_writablePath);
    normalizePathSeparators(_packagePath);
    // The folder gets its final slash before the macro conversions below, which compare against it
    // and cut by its length.
    if (!_projectDir.empty()) {
        if (_projectDir.back() != '/') _projectDir += '/';
        if (_writablePath.empty()) _writablePath = _projectDir;
    }
    if (!_writablePath.empty() && _writablePath.back() != '/') _writablePath += '/';
    // Without a project folder a relative path still gets the macro; the expansion then puts
    // nothing in its place and yields the relative path again.
    _writablePath = toProjectDirMacroPath(_writablePath);
    _scriptFile = toProjectDirMacroPath(_scriptFile);
    std::vector<std::string> pieces = splitPackagePath();
    for (std::string& piece : pieces) piece = toProjectDirMacroPath(piece);
    _packagePath = joinList(pieces);
}

// Reads from left to right, so a later option overrides an earlier one. Values that a setter or
// check refuses leave the earlier setting in place.
void ProjectConfig::parseCommandLine(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The flags without a value first; every other option takes the next element.
        if (arg == "-landscape") {
            // A preset for the same field that "-resolution" sets, so whichever comes last
            // decides.
            setFrameSize(Size(960.0f, 640.0f));
            continue;
        }
        if (arg == "-portrait") {
            setFrameSize(Size(640.0f, 960.0f));
            continue;
        }
        if (arg == "-app-menu") {
            _isAppMenu = true;
            continue;
        }
        if (arg == "-resize-window") {
            _isResizeWindow = true;
            continue;
        }
        if (arg == "-retina-display") {
            _isRetinaDisplay = true;
            continue;
        }
        // This list must match the branches below: an option left out here is skipped as unknown,
        // and its value is then read as an option of its own.
        static const char* const kValued[] = {
            "-workdir",
            "-writable-path",
            "-entry",
            "-resolution",
            "-scale",
            "-write-debug-log",
            "-console",
            "-position",
            "-debugger",
            "-listen",
            "-search-path",
            "-first-search-path",
            "-language-data-path",
        };
        bool valued = false;
        for (const char* option : kValued) valued = valued || arg == option;
        // The value of an unknown option is not consumed with it: in "-port 8080" both elements
        // are passed over one after the other.
        if (!valued) continue;  // the program path, "-port" and anything unknown
        // A valued option at the very end has nothing to read; what was parsed before it stays in
        // force.
        if (i + 1 >= args.size()) return;
        // The next element is taken whatever it looks like: "-entry -landscape" makes "-landscape"
        // the script file.
        const std::string& value = args[++i];
        if (arg == "-workdir") {
            setProjectDir(value);
        } else if (arg == "-writable-path") {
            setWritablePath(value);
        } else if (arg == "-entry") {
            setScriptFile(value);
        } else if (arg == "-resolution") {
            int width = 0;
            int height = 0;
            // "0x640" and "wide" both fail here and keep the current size.
            if (splitPair(value, 'x', width, height) && width > 0 && height > 0)
                setFrameSize(Size(static_cast<float>(width), static_cast<float>(height)));
        } else if (arg == "-scale") {
            // Text that is not a number reads as 0, which setFrameScale refuses.
            setFrameScale(static_cast<float>(std::strtod(value.c_str(), nullptr)));
        } else if (arg == "-write-debug-log") {
            setDebugLogFile(value);
            _writeDebugLogToFile = true;
        } else if (arg == "-console") {
            // Any value other than "enable" turns the console off.
            _showConsole = value == "enable";
        } else if (arg == "-position") {
            int x = 0;
            int y = 0;
            // Zero and negative offsets are accepted here, unlike the sizes of "-resolution".
            if (splitPair(value, ',', x, y)) _windowOffset = Vec2(static_cast<float>(x), static_cast<float>(y));
        } else if (arg == "-debugger") {
            if (value == "codeide") {
                _debuggerType = kDebuggerCodeIDE;
            } else if (value == "studio") {
                _debuggerType = kDebuggerStudio;
            }
        } else if (arg == "-listen") {
            _bindAddress = value;
        } else if (arg == "-search-path") {
            // Replaces the earlier list instead of adding to it.
            _searchPath = splitList(value);
        } else if (arg == "-first-search-path") {
            _firstSearchPath = splitList(value);
        }
        // "-language-data-path": the value is consumed and nothing changes.
    }
}

// An option is written when its bit is in `mask` and its value is worth passing on. Each one
// becomes two elements, the name and the value, as parseCommandLine expects them.
std::vector<std::string> ProjectConfig::makeCommandLineArgs(uint32_t mask) const {
    std::vector<std::string> args;
    auto option = [&](uint32_t bit, bool condition, const char* name, const std::string& value) {
        if ((mask & bit) != 0 && condition) {
            args.emplace_back(name);
            args.push_back(value);
        }
    };
    option(kOptionProjectDir, !_projectDir.empty(), "-workdir", _projectDir);
    // Paths go out expanded, so the reader of the arguments does not have to know the macro.
    const std::string script = getScriptFileFullPath();
    option(kOptionScriptFile, !script.empty(), "-entry", script);
    const std::string writable = getWritableFullPath();
    option(kOptionWritablePath, !writable.empty(), "-writable-path", writable);
    option(
        kOptionFrameSize, true, "-resolution",
        std::to_string(truncateToInt32(_frameSize.width)) + "x" + std::to_string(truncateToInt32(_frameSize.height)));
    // Scales of 1 and above are left out. The precision counts significant digits, so 0.666 is
    // written as "0.67".
    if ((mask & kOptionFrameScale) != 0 && _frameScale < 1.0f) {
        std::ostringstream scale;
        scale.precision(2);
        scale << _frameScale;
        option(kOptionFrameScale, true, "-scale", scale.str());
    }
    option(kOptionWriteDebugLog, _writeDebugLogToFile, "-write-debug-log", getDebugLogFullPath());
    option(kOptionShowConsole, true, "-console", _showConsole ? "enable" : "disable");
    option(kOptionWindowOffset, _windowOffset.x != 0 && _windowOffset.y != 0, "-position",
           std::to_string(truncateToInt32(_windowOffset.x)) + "," + std::to_string(truncateToInt32(_windowOffset.y)));
    // Any other debugger type has no name on the command line, so the option is omitted.
    const bool debugger = _debuggerType == kDebuggerStudio || _debuggerType == kDebuggerCodeIDE;
    option(kOptionDebugger, debugger, "-debugger", _debuggerType == kDebuggerStudio ? "studio" : "codeide");
    option(kOptionListen, !_bindAddress.empty(), "-listen", _bindAddress);
    option(kOptionSearchPath, !_searchPath.empty(), "-search-path", joinList(_searchPath));
    option(kOptionFirstSearchPath, !_firstSearchPath.empty(), "-first-search-path", joinList(_firstSearchPath));
    return args;
}

std::string ProjectConfig::makeCommandLineString(uint32_t mask) const {
    std::string line;
    for (const std::string& arg : makeCommandLineArgs(mask)) {
        line += ' ';
        line += arg;
    }
    // Each element was added with a blank before it; the leading one is cut here. With no options
    // the line is empty and so is the result.
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

bool ProjectConfig::checkProjectFiles() const {
    FileUtils* files = FileUtils::getInstance();
    // The stored writable and script paths may carry the macro, so their expanded forms are what
    // is looked up on disk.
    return files->isDirectoryExist(_projectDir) && files->isDirectoryExist(getWritableFullPath()) &&
           files->isFileExist(getScriptFileFullPath());
}

}  // namespace stage2d
