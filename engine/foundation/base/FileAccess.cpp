/*
 * Keeps one process-wide set of file functions and supplies plain standard-library versions for
 * those not installed. The set is stored as given, nulls included; fileAccess() copies it under
 * the mutex and fills the gaps in the copy, so a caller's set stays the same when another is
 * installed later.
 */
#include "foundation/base/FileAccess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace stage2d {

namespace {

// Gives an empty Data for a missing or empty file, a failed allocation or a short read; a partly
// read file is not returned.
Data plainReadData(const std::string& fileName) {
    Data data;
    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) return data;
    std::error_code error;
    const auto size = std::filesystem::file_size(fileName, error);
    if (!error && size > 0) {
        auto* bytes = static_cast<unsigned char*>(std::malloc(size));
        // On success data takes over the block; otherwise it is freed here. Either way the file is
        // closed below.
        if (bytes != nullptr && std::fread(bytes, 1, size, file) == size)
            data.fastSet(bytes, static_cast<ssize_t>(size));
        else
            std::free(bytes);
    }
    std::fclose(file);
    return data;
}

std::string plainFopenPath(const std::string& fileName) { return fileName; }

bool plainExists(const std::string& fileName) {
    // Taking an error code keeps exists() from throwing on a file system error; the answer is then
    // false.
    std::error_code ignored;
    return !fileName.empty() && std::filesystem::exists(fileName, ignored);
}

ValueMap noValueMap(const std::string&) { return {}; }
ValueVector noValueVector(const std::string&) { return {}; }
bool noWrite(const ValueMap&, const std::string&) { return false; }

FileAccess withPlainDefaults(FileAccess access) {
    if (access.readData == nullptr) access.readData = plainReadData;
    if (access.fopenPath == nullptr) access.fopenPath = plainFopenPath;
    if (access.exists == nullptr) access.exists = plainExists;
    if (access.readValueMap == nullptr) access.readValueMap = noValueMap;
    if (access.readValueVector == nullptr) access.readValueVector = noValueVector;
    if (access.writeValueMap == nullptr) access.writeValueMap = noWrite;
    return access;
}

// Both are constant-initialised: the file system layer installs its calls while
// the program's statics are made, possibly before this file's turn.
std::mutex g_mutex;
FileAccess g_access;

}  // namespace

void setFileAccess(const FileAccess& access) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_access = access;
}

FileAccess fileAccess() {
    FileAccess installed;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        installed = g_access;
    }
    // The defaults are filled in after the lock is released, since they touch only the local copy.
    return withPlainDefaults(installed);
}

}  // namespace stage2d
