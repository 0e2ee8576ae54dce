#pragma once
// How the foundation reaches files. The foundation sits below the file system
// layer (search paths, resolution order, the platform's property-list format),
// so it never opens a file through them by itself: the platform layer installs
// its file system here while the program's statics are made (and again when an
// instance replaces it), as the console installs the log relay.
//
// Until then, and for every member left null, the foundation's own plain
// behaviour applies: a path is read or tested as it is given, property lists
// read as empty and cannot be written. Safe from any thread; installing while
// another thread reads is allowed (the reader sees the old or the new calls).

#include <string>

#include "foundation/base/Data.h"
#include "foundation/base/Value.h"

namespace stage2d {

struct FileAccess {
    // The whole file, found the way the engine finds files; empty when unreadable.
    Data (*readData)(const std::string& fileName) = nullptr;
    // The path to hand to fopen-style calls (zlib, minizip).
    std::string (*fopenPath)(const std::string& fileName) = nullptr;
    bool (*exists)(const std::string& fileName) = nullptr;
    // Property lists: a dictionary or an array at the top.
    ValueMap (*readValueMap)(const std::string& fileName) = nullptr;
    ValueVector (*readValueVector)(const std::string& fileName) = nullptr;
    bool (*writeValueMap)(const ValueMap& map, const std::string& fullPath) = nullptr;
};

// Replaces the installed calls (all of them: null members take the plain behaviour).
void setFileAccess(const FileAccess& access);

// The calls in effect, null members already replaced by the plain behaviour.
FileAccess fileAccess();

}  // namespace stage2d
