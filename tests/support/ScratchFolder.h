#pragma once
// The one scratch folder of the test suites: a fresh folder below the system's
// temporary folder, made and removed with std::filesystem (never through a
// shell), named after the running test so that a leftover is easy to place.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stage2d::test {

class ScratchFolder {
public:
    ScratchFolder();
    // Removes the folder and everything in it.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }
    // The full path of `relative` below the folder (nothing is created).
    std::string file(std::string_view relative) const;
    // Writes a file below the folder, making the folders on the way; returns its full path.
    std::string write(std::string_view relative, std::string_view content) const;
    std::string write(std::string_view relative, const std::vector<unsigned char>& content) const;
    // Makes a folder (and its parents) below the folder; returns its full path.
    std::string makeFolder(std::string_view relative) const;

private:
    std::filesystem::path _path;
};

// The whole content of a file, "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
std::vector<unsigned char> readBytes(const std::filesystem::path& path);

}  // namespace stage2d::test
