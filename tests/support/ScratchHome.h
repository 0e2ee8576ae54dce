#pragma once
// A scratch folder made the home of everything a test's calls may write: the
// user's folders (HOME and the XDG ones), the working folder and the file
// finder's root, search path and writable path all point into it while the
// object lives; the working folder and the finder's paths come back when it
// goes. For suites whose scripts call functions that write files, caches or
// preferences where a hostile argument says. Header only: a suite that
// includes it links the platform layer already.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FileUtils.h"
#include "support/KeptSearchPaths.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {

class ScratchHome {
public:
    ScratchHome() : _previousFolder(std::filesystem::current_path()) {
        const std::string home = _folder.path().string();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
            setenv(name, home.c_str(), 1);
        std::filesystem::current_path(_folder.path());
        FileUtils* files = FileUtils::getInstance();
        files->setDefaultResourceRootPath(home + "/");
        files->setSearchPaths({home});
        files->setWritablePath(home + "/");
    }
    ~ScratchHome() { std::filesystem::current_path(_previousFolder); }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    const ScratchFolder& folder() const { return _folder; }

private:
    KeptSearchPaths _keptPaths;
    ScratchFolder _folder;
    std::filesystem::path _previousFolder;
};

}  // namespace stage2d::test
