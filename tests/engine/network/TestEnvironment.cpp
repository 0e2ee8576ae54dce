// Points the XDG folders at a private folder before any test runs, so that no
// test reads or writes the real user's files.
#include "NetworkTestSupport.h"

#include <cstdlib>
#include <memory>

namespace {

struct XdgEnvironment {
    std::unique_ptr<stage2d::test::ScratchFolder> root = std::make_unique<stage2d::test::ScratchFolder>();
    XdgEnvironment() {
        ::setenv("XDG_DATA_HOME", (root->path().string() + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root->path().string() + "/cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root->path().string() + "/config").c_str(), 1);
    }
};

[[maybe_unused]] const XdgEnvironment s_environment;

}  // namespace
