#pragma once

#include <dirent.h>

#include <cstddef>
#include <string>
#include <vector>

namespace stage2d::network {

// Gives the folder `to` a name for every file below the folder `from`, at the
// same place, a given number of entries at a time, so that a folder of a
// hundred thousand files is linked across many frames. Each name is a hard
// link to the same bytes (a copy where the file system has no hard links);
// `from` is left as it was. What `to` already holds wins: a name there keeps
// its file, and a file where `from` has a folder hides that folder. So
// walking the newer set first and the older one after gives the newer set
// with the older one's other files. The top-level names in `kept` are left
// out.
//
// The source says what else is left out:
//   - DOWNLOADED (files an update fetched): names that begin with "." are a
//     download's or an extraction's work files and stay; a symbolic link or
//     any other entry that is no file or folder fails the walk with a reason,
//     since nothing an update writes is one.
//   - INSTALLED (a set installed before): every file and folder is taken;
//     symbolic links and other odd entries are passed over.
// Links are never followed: a folder is entered only as a real folder, and a
// file is linked by name, without opening what a name leads to.
//
// Safe on any thread: it uses no engine singleton.
class FolderLinkInSteps {
public:
    enum class Source : unsigned char { DOWNLOADED, INSTALLED };
    enum class Step : unsigned char { UNFINISHED, DONE, FAILED };

    // Both folders end with "/"; `to` exists.
    FolderLinkInSteps(std::string from, std::string to, std::vector<std::string> kept, Source source);
    ~FolderLinkInSteps();
    FolderLinkInSteps(const FolderLinkInSteps&) = delete;
    FolderLinkInSteps& operator=(const FolderLinkInSteps&) = delete;

    // Handles at most `entries` entries (files linked, folders entered).
    Step linkSome(size_t entries);
    const std::string& failure() const { return _failure; }
    // Whether the walk failed on an entry it refuses, rather than on an error.
    bool refusedAnEntry() const { return _refused; }

private:
    struct OpenFolder {
        DIR* listing;
        std::string relative;  // below both roots, ending with "/" unless empty
    };

    Step fail(const std::string& reason);
    // False with `_failure` set on an error; `entered` tells whether the
    // folder is walked (a file of `to` where it goes hides it).
    bool enterFolder(const std::string& relative, bool* entered);
    bool linkFile(const std::string& relative);

    std::string _from;
    std::string _to;
    std::vector<std::string> _kept;
    Source _source;
    std::vector<OpenFolder> _open;
    bool _started = false;
    std::string _failure;
    bool _refused = false;
};

}  // namespace stage2d::network
