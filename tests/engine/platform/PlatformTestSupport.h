#pragma once

#include <string>
#include <vector>

namespace stage2d::test {

// A fresh folder below the system's temporary folder, removed with everything
// in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return _path; }
    // Writes a file below the folder (creating the folders on the way) and
    // returns its full path.
    std::string writeFile(const std::string& relative, const std::string& content) const;
    std::string makeFolder(const std::string& relative) const;

private:
    std::string _path;
};

std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Runs a program with its arguments (no shell); the exit status, or -1.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});
// This test executable.
std::string selfExecutable();
// The folder the XDG variables point at for this test run.
const std::string& xdgRoot();

}  // namespace stage2d::test
