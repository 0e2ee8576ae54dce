#pragma once
// The file finder's resource root and search paths as they were when the
// object was made, put back when it goes: a test that sets its own leaves the
// next test the finder it found. Header only: a suite that includes it links
// the platform layer already.

#include <string>
#include <vector>

#include "platform/FileUtils.h"

namespace stage2d::test {

class KeptSearchPaths {
public:
    KeptSearchPaths()
        : _root(FileUtils::getInstance()->getDefaultResourceRootPath()),
          _searchPaths(FileUtils::getInstance()->getOriginalSearchPaths()) {}
    ~KeptSearchPaths() {
        FileUtils* files = FileUtils::getInstance();
        files->setDefaultResourceRootPath(_root);
        files->setSearchPaths(_searchPaths);
    }
    KeptSearchPaths(const KeptSearchPaths&) = delete;
    KeptSearchPaths& operator=(const KeptSearchPaths&) = delete;

private:
    std::string _root;
    std::vector<std::string> _searchPaths;
};

}  // namespace stage2d::test
