/*
 * Works out the folders a script's files are looked up in and puts them ahead of the file layer's
 * existing search paths.
 */
#include "app/luarun/ScriptSearchPaths.h"

#include <filesystem>
#include <system_error>

#include "platform/FileUtils.h"

namespace stage2d::luarun {

namespace {

std::string asFolder(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace

std::vector<std::string> scriptSearchFolders(const std::string& scriptPath) {
    std::error_code error;
    std::filesystem::path script = std::filesystem::absolute(scriptPath, error);
    // If the path cannot be made absolute, it is used as given.
    if (error) script = scriptPath;
    const std::filesystem::path folder = script.lexically_normal().parent_path();
    // "/games/demo/src/main.lua" gives "/games/demo/", "/games/demo/src/" and "/games/demo/res/";
    // "/games/demo/a.lua" gives "/games/demo/" alone.
    if (folder.filename() != "src" || !folder.has_parent_path()) return {asFolder(folder)};
    const std::filesystem::path project = folder.parent_path();
    return {asFolder(project), asFolder(project / "src"), asFolder(project / "res")};
}

void searchBesideScript(const std::string& scriptPath) {
    FileUtils* files = FileUtils::getInstance();
    std::vector<std::string> paths = scriptSearchFolders(scriptPath);
    // A reference into the file layer, so its entries are copied before setSearchPaths replaces
    // them.
    const std::vector<std::string>& existing = files->getSearchPaths();
    paths.insert(paths.end(), existing.begin(), existing.end());
    files->setSearchPaths(paths);
}

}  // namespace stage2d::luarun
