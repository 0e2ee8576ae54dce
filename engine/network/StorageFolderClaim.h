#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace stage2d::network {

// One update of a storage folder at a time in the process, whatever the
// number of updaters made on it: an updater holds the folder's claim from the
// start of a request until nothing of that request runs, and the work it
// hands to other threads holds the claim too, so a write still under way when
// its updater goes keeps the folder until it ends. Another updater asks for
// the claim, and when it is taken, is woken on the engine thread once the
// folder is free, to ask again.
//
// Each claim remembers who took it: an updater that finds the folder last
// claimed by another knows the folders may have changed under what it read
// (an install, a new record, a removed download folder) and reads them again.
//
// Folders are compared as given: the caller passes one spelling per folder.
class StorageFolderClaim {
public:
    ~StorageFolderClaim();
    StorageFolderClaim(const StorageFolderClaim&) = delete;
    StorageFolderClaim& operator=(const StorageFolderClaim&) = delete;

    // Engine thread. The folder's claim for `claimant` (a number that names
    // one updater for the process's life); `othersSince` tells whether anyone
    // else claimed the folder since `claimant`'s own last claim (true when it
    // never claimed it). Null while another holds it: `wake`, when given, is
    // then called on the engine thread, in the order of the refusals, once
    // that claim has been let go, and asks again (one woken before it may
    // have taken the folder meanwhile).
    static std::shared_ptr<StorageFolderClaim> take(const std::string& folder, uint64_t claimant, bool* othersSince,
                                                    std::function<void()> wake = nullptr);

    // Whether someone holds the folder's claim now.
    static bool isTaken(const std::string& folder);

private:
    explicit StorageFolderClaim(std::string folder) : _folder(std::move(folder)) {}

    std::string _folder;
};

}  // namespace stage2d::network
