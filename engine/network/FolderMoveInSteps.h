#pragma once

#include <dirent.h>

#include <cstddef>
#include <string>
#include <vector>

namespace stage2d::network {

// Moves every file below the folder `from` to the same place below the folder
// `to`, replacing files that are there, a given number of entries at a time,
// so that a folder of a hundred thousand files moves across many frames.
// Entries whose names begin with "." stay, and so do the top-level names in
// `kept`; folders stay behind, emptied.
//
// Confinement is settled once a folder, not once a file: a folder of `to` is
// checked (every link along it resolved) when the walk enters it, and a
// file's name, read from the folder, can neither climb out nor hold a "/".
// A file renamed onto a link replaces the link rather than following it. A
// symbolic link among the entries, a file where a folder goes (or the other
// way round) or a destination folder that a link leads out of `to` fails the
// move with a reason; what moved before stays moved. Each file is renamed, so
// `from` and `to` must be on one file system.
//
// Safe on any thread: it uses no engine singleton.
class FolderMoveInSteps {
public:
    enum class Step : unsigned char { UNFINISHED, DONE, FAILED };

    // Both folders end with "/".
    FolderMoveInSteps(std::string from, std::string to, std::vector<std::string> kept);
    ~FolderMoveInSteps();
    FolderMoveInSteps(const FolderMoveInSteps&) = delete;
    FolderMoveInSteps& operator=(const FolderMoveInSteps&) = delete;

    // Handles at most `entries` entries (files moved, folders entered).
    Step moveSome(size_t entries);
    const std::string& failure() const { return _failure; }

private:
    struct OpenFolder {
        DIR* listing;
        std::string relative;  // below both roots, ending with "/" unless empty
    };

    Step fail(const std::string& reason);
    bool enterFolder(const std::string& relative);

    std::string _from;
    std::string _to;
    std::vector<std::string> _kept;
    std::vector<OpenFolder> _open;
    bool _started = false;
    std::string _failure;
};

}  // namespace stage2d::network
