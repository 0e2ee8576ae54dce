#pragma once

#include <string>
#include <vector>

namespace stage2d {

class ProjectConfig;

// The process arguments as the shell reads them: each one as given, empty
// ones dropped (the program path stays first).
std::vector<std::string> filterProcessArguments(int argc, const char* const* argv);

// The launch's first pass: the project folder named on the command line (an
// absolute second argument, then "-workdir") becomes the resource root, and
// that folder's "config.json" gives the console ports, the frame size turned
// to its orientation and the entry script. With no project folder the
// resource root is empty and the relative "config.json" is read.
// `processArgumentCount` is the count the platform reported, before filtering.
void parseProjectConfig(ProjectConfig& project, int processArgumentCount, const std::vector<std::string>& args);

// The second pass: the whole command line over the result, so it wins over
// "config.json"; an absolute second argument is the project folder and sets
// the debugger type 2.
void updateProjectFromCommandLineArgs(ProjectConfig& project, int processArgumentCount,
                                      const std::vector<std::string>& args);

}  // namespace stage2d
