// Points the XDG folders at a private folder before any test runs, so that no
// test of the shell reads or writes the real user's preferences.
#include <cstdlib>
#include <string>

#include "support/ScratchFolder.h"

namespace {

struct PrivateFolders {
    stage2d::test::ScratchFolder folder;
    PrivateFolders() {
        const std::string root = folder.path().string();
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }
};

// Made at load time, before main and before any test touches a folder.
const PrivateFolders s_folders;

}  // namespace
