/*
 * Builds the launch settings in two passes. parseProjectConfig finds the project folder in the
 * arguments and fills the project from that folder's config.json; updateProjectFromCommandLineArgs
 * then lays the arguments over it. Run in the other order, the file's values would replace those
 * from the command line.
 */
#include "app/shell/ProjectCommandLine.h"

#include "app/shell/ConfigParser.h"
#include "app/shell/ProjectConfig.h"
#include "platform/FileUtils.h"

namespace stage2d {

namespace {

// args[0] is the program path, so "/games/demo" in second place counts as a folder and "-workdir"
// does not.
bool hasProjectFolderArgument(const std::vector<std::string>& args) { return args.size() >= 2 && args[1][0] == '/'; }

}  // namespace

std::vector<std::string> filterProcessArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && argv[i][0] != '\0') args.emplace_back(argv[i]);
    }
    return args;
}

void parseProjectConfig(ProjectConfig& project, int processArgumentCount, const std::vector<std::string>& args) {
    // A scratch object: just its project folder is used, so other options parsed here do not reach
    // `project`.
    ProjectConfig commandLine;
    if (processArgumentCount > 1) {
        if (hasProjectFolderArgument(args)) commandLine.setProjectDir(args[1]);
        commandLine.parseCommandLine(args);
    }
    FileUtils::getInstance()->setDefaultResourceRootPath(commandLine.getProjectDir());

    // The stored folder ends in "/" or is empty, so plain joining works: "/games/demo" leads to
    // "/games/demo/config.json".
    ConfigParser* parser = ConfigParser::readFrom(commandLine.getProjectDir() + "config.json");
    project.setShowConsole(false);
    project.setConsolePort(parser->getConsolePort());
    project.setFileUploadPort(parser->getUploadPort());
    project.setFrameSize(parser->getInitViewSize());
    // Must follow setFrameSize, because these calls swap the size that is already set.
    if (parser->isLandscape()) {
        project.makeFrameLandscape();
    } else {
        project.makeFramePortrait();
    }
    project.setScriptFile(parser->getEntryFile());
}

void updateProjectFromCommandLineArgs(ProjectConfig& project, int processArgumentCount,
                                      const std::vector<std::string>& args) {
    if (processArgumentCount <= 1) return;
    if (hasProjectFolderArgument(args)) {
        project.setProjectDir(args[1]);
        project.setDebuggerType(ProjectConfig::kDebuggerCodeIDE);
    }
    // Parsed after the folder argument, so an explicit "-workdir" or "-debugger" wins over the
    // values set above.
    project.parseCommandLine(args);
}

}  // namespace stage2d
