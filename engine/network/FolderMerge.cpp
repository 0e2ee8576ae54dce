/*
 * The merge lists the whole source tree, then makes two passes over that list: the first only
 * compares each entry with its destination, the second moves. Because all refusals happen in the
 * first pass, only a system error can stop the second one halfway, and what it has moved by then
 * stays moved.
 */
#include "network/FolderMerge.h"

#include "network/ConfinedPath.h"

#include <filesystem>
#include <vector>

namespace stage2d::network {

namespace fs = std::filesystem;

namespace {

// Returns false so that a caller can report and leave in one statement; `error` may be null.
bool fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

}  // namespace

bool mergeFolderInto(const std::string& from, const std::string& to, std::string* error) {
    std::error_code code;
    // Listed first: the moves below change what a walk would see.
    std::vector<fs::path> entries;
    for (fs::recursive_directory_iterator it(from, code), end; !code && it != end; it.increment(code)) {
        entries.push_back(it->path());
    }
    if (code) {
        return fail(error, "cannot list " + from + ": " + code.message());
    }
    for (const fs::path& entry : entries) {
        // With `from` "/s" and `to` "/d", the entry "/s/img/a.png" goes to "/d/img/a.png".
        const fs::path destination = fs::path(to) / entry.lexically_relative(from);
        const fs::file_status source = fs::symlink_status(entry, code);
        const fs::file_status present = fs::symlink_status(destination, code);
        if (fs::is_symlink(source)) {
            return fail(error, "a symbolic link is among the files: " + entry.string());
        }
        const bool folder = fs::is_directory(source);
        // A missing destination has the status not_found, so it never counts as a conflict.
        if (fs::exists(present) && fs::is_directory(present) != folder) {
            return fail(error, (folder ? "a file is where a folder goes: " : "a folder is where a file goes: ") +
                                   destination.string());
        }
        if (!staysInsideFolder(to, destination.string())) {
            return fail(error, "the destination leaves the folder: " + destination.string());
        }
    }
    // The listing names a folder before what is in it, so the destination folder exists by the
    // time its files are renamed.
    for (const fs::path& entry : entries) {
        const fs::path destination = fs::path(to) / entry.lexically_relative(from);
        if (fs::is_directory(fs::symlink_status(entry, code))) {
            fs::create_directories(destination, code);
        } else {
            fs::rename(entry, destination, code);
        }
        if (code) {
            return fail(error, "cannot move " + entry.string() + ": " + code.message());
        }
    }
    return true;
}

}  // namespace stage2d::network
