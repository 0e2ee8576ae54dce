#pragma once
// A fresh folder for a network benchmark's files, removed when the object
// goes: in memory (/dev/shm, when there is one) or on the disk, below the
// system's temporary folder.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace stage2d::bench {

class BenchFolder {
public:
    enum class Where { MEMORY, DISK };

    BenchFolder(Where where, const std::string& name) {
        std::error_code error;
        const std::filesystem::path base = where == Where::MEMORY && std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / ("stage2d-" + name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        _path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::string& path() const { return _path; }
    // Writes a file below the folder, making the folders on the way.
    void write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path full = std::filesystem::path(_path) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }

private:
    std::string _path;
};

}  // namespace stage2d::bench
