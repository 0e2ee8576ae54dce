#include "network/StorageFolderClaim.h"

#include "core/base/EngineThreadQueue.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace stage2d::network {

namespace {

struct Folder {
    bool taken = false;
    uint64_t lastClaimant = 0;
    std::vector<std::function<void()>> waiting;
};

// A claim may be let go on a worker (the last work that held it ends there).
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, Folder>& folders() {
    static std::unordered_map<std::string, Folder> registry;
    return registry;
}

}  // namespace

StorageFolderClaim::~StorageFolderClaim() {
    std::vector<std::function<void()>> woken;
    {
        const std::lock_guard<std::mutex> lock(registryMutex());
        Folder& folder = folders()[_folder];
        folder.taken = false;
        woken.swap(folder.waiting);
    }
    if (woken.empty()) {
        return;
    }
    // Never inside the holder's own work: the woken updater starts afresh at
    // a tick. While the queue is closed the game is ending, and the waits go.
    postToEngineThread([woken = std::move(woken)] {
        for (const auto& wake : woken) {
            wake();
        }
    });
}

std::shared_ptr<StorageFolderClaim> StorageFolderClaim::take(const std::string& folder, uint64_t claimant,
                                                             bool* othersSince, std::function<void()> wake) {
    // One lock for the look and the wait: a claim let go on a worker between
    // the two would wake nobody.
    const std::lock_guard<std::mutex> lock(registryMutex());
    Folder& entry = folders()[folder];
    if (entry.taken) {
        if (wake) {
            entry.waiting.push_back(std::move(wake));
        }
        return nullptr;
    }
    entry.taken = true;
    *othersSince = entry.lastClaimant != claimant;
    entry.lastClaimant = claimant;
    return std::shared_ptr<StorageFolderClaim>(new StorageFolderClaim(folder));
}

bool StorageFolderClaim::isTaken(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(registryMutex());
    const auto found = folders().find(folder);
    return found != folders().end() && found->second.taken;
}

}  // namespace stage2d::network
