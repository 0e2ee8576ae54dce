#pragma once
// Waits for a file that another thread or process puts in place when it is
// done (written and closed in a folder, or renamed into it), as the system
// reports it: a test waits for exactly that event instead of a fixed time.

#include <filesystem>
#include <string>

namespace stage2d::test {

class FileArrival {
public:
    // Watches `folder` for `name` from now on: arrivals before are not seen.
    FileArrival(const std::filesystem::path& folder, std::string name);
    ~FileArrival();
    FileArrival(const FileArrival&) = delete;
    FileArrival& operator=(const FileArrival&) = delete;

    // True once the file has arrived. The bound only ends a failing test: false
    // when nothing came within `faultSeconds`, or the folder cannot be watched.
    bool wait(double faultSeconds = 60.0);

private:
    int _fd = -1;
    std::string _name;
    bool _arrived = false;
};

}  // namespace stage2d::test
