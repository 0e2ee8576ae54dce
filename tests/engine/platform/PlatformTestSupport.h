#pragma once

#include <string>
#include <vector>

#include "support/ScratchFolder.h"

namespace stage2d::test {

// The shared scratch folder as the file system tests spell paths: plain strings
// joined with "/".
class TempFolder : public ScratchFolder {
public:
    // The folder, without a trailing "/".
    std::string path() const { return ScratchFolder::path().string(); }
    std::string writeFile(const std::string& relative, const std::string& content) const {
        return write(relative, content);
    }
};

// True for anything at the path, a dangling symbolic link included.
bool exists(const std::string& path);
// Runs a program with its arguments (no shell); the exit status, or -1.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});
// This test executable.
std::string selfExecutable();
// The folder the XDG variables point at for this test run.
const std::string& xdgRoot();

}  // namespace stage2d::test
