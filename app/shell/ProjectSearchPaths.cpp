/*
 * Works on a copy of the current search paths and hands it back in one call.
 */
#include "app/shell/ProjectSearchPaths.h"

#include <string>
#include <vector>

#include "app/shell/ProjectConfig.h"
#include "platform/FileUtils.h"

namespace stage2d {

void applyProjectSearchPaths(const ProjectConfig& project) {
    FileUtils* files = FileUtils::getInstance();
    std::vector<std::string> searchPaths = files->getSearchPaths();
    if (!project.getProjectDir().empty()) searchPaths.insert(searchPaths.begin(), project.getProjectDir());
    const std::vector<std::string>& first = project.getFirstSearchPath();
    // Inserted last, so these land ahead of the project folder and keep their own order.
    searchPaths.insert(searchPaths.begin(), first.begin(), first.end());
    files->setSearchPaths(searchPaths);
}

}  // namespace stage2d
